// SPDX-License-Identifier: MIT
// The check's report for people (text) and for scripts (one JSON object): the same facts.
#pragma once

#include <string>

#include "check_report.h"

namespace mx::check {

// Every text from the system in it is shown as Printable (printable_text.h); the JSON holds them
// as they are, escaped as JSON escapes, with bytes that are not UTF-8 replaced by U+FFFD.
std::string ReportText(const Report& report);
std::string ReportJson(const Report& report, const std::string& version);

// The sixteen card models (Typ in mx.ini) with the board each is in the kernel's bttv card list,
// to find the number to store, or the card= option bttv needs for one's own board.
std::string ModelsText();
std::string ModelsJson();

}  // namespace mx::check
