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

}  // namespace mx::check
