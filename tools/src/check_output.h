// SPDX-License-Identifier: MIT
// The check's report for people (text) and for scripts (one JSON object): the same facts.
#pragma once

#include <string>

#include "check_report.h"

namespace mx::check {

std::string ReportText(const Report& report);
std::string ReportJson(const Report& report, const std::string& version);

}  // namespace mx::check
