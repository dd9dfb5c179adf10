// SPDX-License-Identifier: MIT
// CreateThread and friends over pthreads. Threads run detached: the handle only watches the
// thread finish, so closing a handle that was never waited for leaks nothing, and waiting
// never needs a join.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "handle_table.h"
#include "mx/win_thread.h"

namespace mx::kernel {
namespace {

// Shared by the handle and the running thread; whichever lets go last frees it.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable finishedSignal;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
};

class ThreadObject final : public KernelObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadState> state) : m_state(std::move(state)) {}
  ThreadState& state() { return *m_state; }

 private:
  std::shared_ptr<ThreadState> m_state;
};

struct StartBlock {
  std::shared_ptr<ThreadState> state;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  DWORD threadId;
};

std::atomic<DWORD> g_nextThreadId{0};
thread_local DWORD t_threadId = 0;

DWORD NewThreadId() {
  DWORD id;
  do {
    id = g_nextThreadId.fetch_add(4) + 4;  // multiples of 4 as on Windows, never 0
  } while (id == 0);
  return id;
}

void* RunThread(void* argument) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(argument));
  t_threadId = start->threadId;
  const DWORD exitCode = start->routine(start->parameter);
  {
    std::lock_guard lock(start->state->mutex);
    start->state->exitCode = exitCode;
    start->state->finished = true;
  }
  start->state->finishedSignal.notify_all();
  return nullptr;
}

// On Windows dwStackSize only sets the initial commit; the reserve stays the process default
// (1 MiB), so a small request still gets a full stack there. Do the same, and add room for what
// glibc carves out of the same mapping (the thread's static TLS, which in the sanitizer builds
// holds the sanitizer's per-thread state of several hundred KiB).
SIZE_T StackSizeFor(SIZE_T requested) {
  constexpr SIZE_T defaultReserve = SIZE_T{1} << 20;
  constexpr SIZE_T threadLocalRoom = SIZE_T{1} << 20;
  SIZE_T size = std::max({requested, defaultReserve, static_cast<SIZE_T>(PTHREAD_STACK_MIN)}) + threadLocalRoom;
  const long page = sysconf(_SC_PAGESIZE);
  const SIZE_T pageSize = page > 0 ? static_cast<SIZE_T>(page) : 4096;
  return (size + pageSize - 1) / pageSize * pageSize;
}

}  // namespace
}  // namespace mx::kernel

using namespace mx::kernel;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*lpThreadAttributes*/, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                    LPDWORD lpThreadId) {
  if (lpStartAddress == nullptr || dwCreationFlags != 0) return nullptr;
  auto state = std::make_shared<ThreadState>();
  auto start = std::make_unique<StartBlock>(StartBlock{state, lpStartAddress, lpParameter, NewThreadId()});
  const DWORD threadId = start->threadId;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  bool configured = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                    pthread_attr_setstacksize(&attributes, StackSizeFor(dwStackSize)) == 0;
  // Insert the handle first: the thread may finish before CreateThread returns.
  HANDLE handle = configured ? InsertHandle(std::make_shared<ThreadObject>(state)) : nullptr;
  pthread_t thread;
  if (handle != nullptr && pthread_create(&thread, &attributes, RunThread, start.get()) == 0) {
    start.release();  // RunThread owns it now
  } else if (handle != nullptr) {
    RemoveHandle(handle);
    handle = nullptr;
  }
  pthread_attr_destroy(&attributes);
  if (handle != nullptr && lpThreadId != nullptr) *lpThreadId = threadId;
  return handle;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<ThreadObject> thread = LookupHandleAs<ThreadObject>(hHandle);
  if (!thread) return WAIT_FAILED;
  ThreadState& state = thread->state();
  std::unique_lock lock(state.mutex);
  auto finished = [&state] { return state.finished; };
  if (dwMilliseconds == INFINITE) {
    state.finishedSignal.wait(lock, finished);
    return WAIT_OBJECT_0;
  }
  return state.finishedSignal.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), finished) ? WAIT_OBJECT_0
                                                                                                  : WAIT_TIMEOUT;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  std::shared_ptr<ThreadObject> thread = LookupHandleAs<ThreadObject>(hThread);
  if (!thread || lpExitCode == nullptr) return FALSE;
  std::lock_guard lock(thread->state().mutex);
  *lpExitCode = thread->state().exitCode;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = NewThreadId();  // threads we did not start, main included
  return t_threadId;
}
