// SPDX-License-Identifier: MIT
// CreateThread and WaitForSingleObject: join, timeouts, exit codes, stack sizes, closing a
// handle that was never waited for.
#include <gtest/gtest.h>
#include <pthread.h>
#include <windows.h>

#include <atomic>
#include <future>
#include <latch>

namespace {

// Starts threads through CreateThread and checks what waiting, exit codes and handles report while
// they run, once they end and after a close. The routines answer through their exit code or
// through globals, so a test waits for the thread, or for a count it raises, before it reads the
// answer. A Gate holds a routine at a known point until the test fulfils the promise, so "still
// running" is certain and not a matter of timing. Its members keep this order because opened is
// initialised from open.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

// The parameter is a number carried in the pointer and is never dereferenced; the cast keeps its
// low 32 bits.
DWORD WINAPI ReturnParameter(LPVOID parameter) { return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(parameter)); }

// The Gate must outlive this wait. The result 7 differs from both 0 and STILL_ACTIVE (259), so the
// test can tell the end of the routine from either.
DWORD WINAPI WaitAtGate(LPVOID parameter) {
  static_cast<Gate*>(parameter)->opened.wait();
  return 7;
}

// The caller owns the returned handle and has to close it; creation flags of 0 let the thread run
// at once.
HANDLE Start(LPTHREAD_START_ROUTINE routine, void* parameter, SIZE_T stackSize = 0, DWORD* threadId = nullptr) {
  return CreateThread(nullptr, stackSize, routine, parameter, 0, threadId);
}

TEST(ThreadTest, InfiniteWaitJoinsAndTheExitCodeIsTheRoutinesResult) {
  HANDLE thread = Start(ReturnParameter, reinterpret_cast<void*>(UINT_PTR{0xC0DE}));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 0xC0DEu);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "a finished thread stays signalled";
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadTest, RunningThreadTimesOutAndReportsStillActive) {
  Gate gate;
  HANDLE thread = Start(WaitAtGate, &gate);
  ASSERT_NE(thread, nullptr);
  // The gate is still shut, so neither the poll with 0 nor the 20 ms wait can find the thread
  // finished.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // Has to come before the infinite wait, which would otherwise never return.
  gate.open.set_value();
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
}

std::atomic<DWORD> g_seenInside{0};

// Thread routines are WINAPI: a lambda has the default convention, which is another one on
// 32-bit x86.
DWORD WINAPI RecordId(LPVOID) {
  g_seenInside = GetCurrentThreadId();
  return 0;
}

TEST(ThreadTest, ThreadIdsTellThreadsApart) {
  DWORD reported = 0;
  HANDLE thread = Start(RecordId, nullptr, 0, &reported);
  ASSERT_NE(thread, nullptr);
  // The routine stores its id before it returns, so after this wait g_seenInside holds the new
  // thread's value and not the initial 0.
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_NE(reported, 0u);
  EXPECT_EQ(g_seenInside.load(), reported);
  EXPECT_NE(GetCurrentThreadId(), reported);
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
}

// Asks the running thread for its real stack size in bytes; 0 means the attributes could not be
// read.
SIZE_T OwnStackSize() {
  pthread_attr_t attributes;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  return size;
}

DWORD WINAPI ReportStackKiB(LPVOID) { return static_cast<DWORD>(OwnStackSize() / 1024); }

// Returns 0 when the thread cannot be started, which fails the caller's lower bounds.
DWORD StackKiBFor(SIZE_T requested) {
  HANDLE thread = Start(ReportStackKiB, nullptr, requested);
  if (thread == nullptr) return 0;
  WaitForSingleObject(thread, INFINITE);
  DWORD kib = 0;
  GetExitCodeThread(thread, &kib);
  CloseHandle(thread);
  return kib;
}

TEST(ThreadTest, StackIsTheRequestedSizeButNeverLessThanTheDefaultReserve) {
  // 8u << 20 is 8388608 bytes, which the thread reports as 8192 KiB.
  EXPECT_GE(StackKiBFor(8u << 20), 8u * 1024) << "a large request is honoured";
  EXPECT_GE(StackKiBFor(4096), 1024u) << "a small request still gets the 1 MiB reserve";
  EXPECT_GE(StackKiBFor(0), 1024u);
}

// Three quarters of the 1 MiB that a Windows thread may always use, whatever it asked for.
DWORD WINAPI UseMostOfAMegabyteOfStack(LPVOID) {
  // volatile keeps the compiler from dropping writes whose values are hardly used.
  volatile char block[768 * 1024];
  // One write every 4096 bytes, 192 in all, reaches down the whole block, so a stack that is too
  // small faults here.
  for (std::size_t i = 0; i < sizeof block; i += 4096) block[i] = static_cast<char>(i);
  return static_cast<DWORD>(block[4096]);
}

TEST(ThreadTest, SmallStackRequestCanStillUseADeepStack) {
  HANDLE thread = Start(UseMostOfAMegabyteOfStack, nullptr, 4096);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

struct RunToEnd {
  Gate gate;
  std::latch finished{1};
};

DWORD WINAPI RunToEndAfterGate(LPVOID parameter) {
  auto* run = static_cast<RunToEnd*>(parameter);
  run->gate.opened.wait();
  run->finished.count_down();
  return 0;
}

TEST(ThreadTest, ClosingAHandleThatWasNeverWaitedForLetsTheThreadFinish) {
  static RunToEnd run;  // outlives the thread, which may still be returning when the test ends
  HANDLE thread = Start(RunToEndAfterGate, &run);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED) << "the handle is gone";
  // Opened only after the close, so the thread was certainly unfinished when its handle went away.
  run.gate.open.set_value();
  run.finished.wait();  // the thread ran on after its handle was closed
}

std::atomic<int> g_done{0};

DWORD WINAPI CountDone(LPVOID) {
  ++g_done;
  return 0;
}

// With the handles closed at once, g_done is the only sign that the threads ran; the loop ends
// when all 200 have counted.
TEST(ThreadTest, ManyThreadsClosedWithoutWaitingLeaveNothingBehind) {
  constexpr int kThreads = 200;
  for (int i = 0; i < kThreads; ++i) {
    HANDLE thread = Start(CountDone, nullptr);
    ASSERT_NE(thread, nullptr) << "thread " << i;
    CloseHandle(thread);
  }
  while (g_done.load() < kThreads) std::this_thread::yield();
}

TEST(ThreadTest, NonThreadHandlesAndUnsupportedRequestsFail) {
  DWORD code = 0;
  for (HANDLE handle :
       {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(UINT_PTR{0x7ff0})}) {
    // INFINITE shows that a bad handle is refused at once, as a real wait would hang the test.
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_FAILED);
    EXPECT_FALSE(GetExitCodeThread(handle, &code));
  }
  constexpr DWORD kCreateSuspended = 4;
  EXPECT_EQ(CreateThread(nullptr, 0, ReturnParameter, nullptr, kCreateSuspended, nullptr), nullptr);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

}  // namespace
