// SPDX-License-Identifier: MIT
// The connection to the X server, with a time limit. XOpenDisplay waits without end for a
// server that accepts the connection and never answers (a stopped server, a stale forwarded
// port), so it runs on a thread of its own: when it has not finished in time, the dialog gives
// up with the reason, and the thread is left to its wait until the process ends.
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "widgets.h"

namespace mx::fltk {
namespace {

constexpr int kAnswerSeconds = 5;

struct Attempt {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
  Display* display = nullptr;
};

user::BackendHost* g_lostConnectionHost = nullptr;

int ConnectionBroke(Display* display) {
  const int error = errno;
  char reason[320];
  // EAGAIN (with nothing read) is what Xlib leaves when the server simply closed the connection.
  if (error != 0 && error != EAGAIN) {
    std::snprintf(reason, sizeof reason, "lost the connection to display %s: %s", DisplayString(display),
                  std::strerror(error));
  } else {
    std::snprintf(reason, sizeof reason, "lost the connection to display %s: the X server closed it",
                  DisplayString(display));
  }
  g_lostConnectionHost->ConnectionLost(reason);
  std::abort();  // not reached: the host ends the process
}

}  // namespace

void ReportBrokenConnection(user::BackendHost& host) {
  g_lostConnectionHost = &host;
  XSetIOErrorHandler(&ConnectionBroke);
}

Display* OpenDisplayInTime(char* error, std::size_t errorSize) {
  const char* variable = std::getenv("DISPLAY");
  const std::string name = variable != nullptr ? variable : "";
  if (name.empty()) {
    std::snprintf(error, errorSize, "cannot open display: DISPLAY is not set");
    return nullptr;
  }
  std::shared_ptr<Attempt> attempt;
  try {
    attempt = std::make_shared<Attempt>();
    std::thread([attempt, name] {
      Display* display = XOpenDisplay(name.c_str());
      // One round trip: a server that sent its greeting but answers nothing more hangs as well.
      if (display != nullptr) XSync(display, False);
      std::lock_guard<std::mutex> lock(attempt->mutex);
      attempt->finished = true;
      if (attempt->abandoned) return;  // nobody waits for it; the process is ending
      attempt->display = display;
      attempt->done.notify_one();
    }).detach();
  } catch (const std::system_error& failure) {
    // At the limit of processes or of address space: as any display that cannot be opened.
    std::snprintf(error, errorSize, "cannot open display: %s: no thread could be started to open it: %s", name.c_str(),
                  std::strerror(failure.code().value()));
    return nullptr;
  } catch (const std::bad_alloc&) {
    std::snprintf(error, errorSize, "cannot open display: %s: out of memory", name.c_str());
    return nullptr;
  }

  std::unique_lock<std::mutex> lock(attempt->mutex);
  if (!attempt->done.wait_for(lock, std::chrono::seconds(kAnswerSeconds), [&] { return attempt->finished; })) {
    attempt->abandoned = true;
    std::snprintf(error, errorSize, "cannot open display: %s: the X server did not answer within %d seconds",
                  name.c_str(), kAnswerSeconds);
    return nullptr;
  }
  if (attempt->display == nullptr) std::snprintf(error, errorSize, "cannot open display: %s", name.c_str());
  return attempt->display;
}

}  // namespace mx::fltk
