// SPDX-License-Identifier: MIT
#include "driver/lockdown.h"

#include <cerrno>
#include <optional>

#include "driver/tree_io.h"

namespace mx::driver {

// Finds out which lockdown mode the kernel is in and puts it into words for the user. ReadLockdown
// fetches the file's text and ParseLockdown picks out the word in brackets; LockdownRemedy and
// LockdownName turn the result into messages.
LockdownState ParseLockdown(std::string_view text) {
  LockdownState lockdown;
  const std::size_t open = text.find('[');
  // Without a '[' close becomes npos too, so the one test below catches either bracket missing.
  const std::size_t close = open == std::string_view::npos ? open : text.find(']', open);
  if (close == std::string_view::npos) {
    lockdown.state = Lockdown::Unknown;
    lockdown.why = "no word in brackets";
    return lockdown;
  }
  // In "none [integrity] confidentiality" open is 5 and close is 15, so the 9 characters from 6 on
  // are taken: "integrity".
  lockdown.word = std::string(text.substr(open + 1, close - open - 1));
  if (lockdown.word == "none") {
    lockdown.state = Lockdown::None;
  } else if (lockdown.word == "integrity") {
    lockdown.state = Lockdown::Integrity;
  } else if (lockdown.word == "confidentiality") {
    lockdown.state = Lockdown::Confidentiality;
  } else {
    lockdown.state = Lockdown::Unknown;
    lockdown.why = "the word in brackets is not one this check knows";
  }
  return lockdown;
}

LockdownState ReadLockdown(const Sysroot& sysroot) {
  const std::string path = sysroot.LockdownFile();
  LockdownState lockdown;
  Refusal why;
  // Only ENOENT counts as absence. After any other failure the read below is still tried, and if
  // it fails too its reason is reported as Unknown.
  if (!OpenTreeFile(sysroot, path, TreeAccess::Look, TreeFileKind::Any, why).valid() && why.error == ENOENT) {
    return lockdown;  // no lockdown in this kernel
  }
  std::optional<std::string> text = ReadTextFile(sysroot, path, why, 4096);
  if (!text) {
    lockdown.state = Lockdown::Unknown;
    lockdown.why = why.Text();
    return lockdown;
  }
  return ParseLockdown(*text);
}

std::string LockdownRemedy(const LockdownState& lockdown) {
  return "the kernel is in lockdown (" + lockdown.word +
         "), which keeps the card's registers from every program, root's too; lockdown usually comes with Secure "
         "Boot: boot without it to use the card";
}

const char* LockdownName(Lockdown state) {
  switch (state) {
    case Lockdown::Absent: return "not in this kernel";
    case Lockdown::None: return "none";
    case Lockdown::Integrity: return "integrity";
    case Lockdown::Confidentiality: return "confidentiality";
    case Lockdown::Unknown: break;
  }
  return "unknown";
}

}  // namespace mx::driver
