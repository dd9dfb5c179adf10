// Reading a card's registers for "show", without registering it: the card stays free for the
// program, which may hold it while the tool looks.
#pragma once

#include <optional>
#include <string>

#include "pin_decoder.h"

namespace mx::vcard {

// Maps register space 0 (resource0) read-only and reads the three registers.
std::optional<CardRegisters> ReadCardRegisters(const std::string& deviceDir, std::string& why);

}  // namespace mx::vcard
