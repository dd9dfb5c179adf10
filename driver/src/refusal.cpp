// SPDX-License-Identifier: MIT
#include "driver/refusal.h"

#include "mx/debug_reason.h"

namespace mx::driver {

// Merging into an empty refusal copies the other whole; otherwise both texts are joined by a
// newline before remedy, file and error are reset.
void Refusal::Add(const Refusal& other) {
  if (!other.refused()) return;
  if (!refused()) {
    *this = other;
    return;
  }
  reason = Text() + "\n" + other.Text();
  remedy.clear();
  file.clear();
  error = 0;
}

void ReportRefusal(const Refusal& refusal) { mx::devices::NoteDebugReason(refusal.Text()); }

}  // namespace mx::driver
