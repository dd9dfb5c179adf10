// SPDX-License-Identifier: MIT
// The debug channel: OutputDebugStringA and the reasons services hand to it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mx/debug_reason.h"
#include "mx/win_debug.h"
#include "service_reason.h"

namespace mx::kernel {
namespace {

void WriteLine(std::string line) {
  line += '\n';
  // One write per line, so lines of several threads do not interleave.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t put = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

// The reason a service gave on this thread that no message has taken yet, with the service's name.
struct PendingReason {
  std::string text;
  ~PendingReason() {
    if (!text.empty()) WriteLine(text);
  }
};

thread_local PendingReason t_pending;

}  // namespace

bool DebugOutputEnabled() {
  const char* value = std::getenv("MUXAPHON_DEBUG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void NoteServiceReason(std::string_view service, std::string_view reason) {
  if (!DebugOutputEnabled() || reason.empty()) return;
  if (!t_pending.text.empty()) WriteLine(t_pending.text);
  t_pending.text.assign(service);
  t_pending.text += ": ";
  t_pending.text += reason;
}

}  // namespace mx::kernel

void mx::devices::NoteDebugReason(std::string_view reason) { mx::kernel::NoteServiceReason("driver", reason); }

void OutputDebugStringA(LPCSTR lpOutputString) {
  using namespace mx::kernel;
  if (lpOutputString == nullptr || !DebugOutputEnabled()) return;
  std::string message(lpOutputString);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  // The driver's reason says what went wrong and what to do; the layer's message, whose words are
  // fixed ("could not lock device, already in use" for every refused registration), follows it.
  std::string line;
  if (!t_pending.text.empty()) {
    line = t_pending.text + "; ";
    t_pending.text.clear();
  }
  WriteLine(line + message);
}
