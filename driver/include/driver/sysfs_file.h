// Reading the small text files of a sysfs device directory, trusting none of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx::driver {

// The system's reason for the last failed call (errno), as text.
std::string SystemReason();
std::string SystemReason(int error);

// The whole file, at most LIMIT bytes; a longer file is malformed. WHY names the file and the
// reason on failure ("Cannot open …/vendor: No such file or directory").
std::optional<std::string> ReadTextFile(const std::string& path, std::string& why,
                                        std::size_t limit = 4096);

// "0x1a2b" (lower or upper case digits), nothing else around it.
std::optional<std::uint64_t> ParseHex(std::string_view token);
// Decimal digits only.
std::optional<std::uint64_t> ParseDecimal(std::string_view token);

// A file holding one number and a line feed, as sysfs writes "vendor" ("0x109e\n") or "irq".
std::optional<std::uint64_t> ReadHexFile(const std::string& path, std::string& why);
std::optional<std::uint64_t> ReadDecimalFile(const std::string& path, std::string& why);

}  // namespace mx::driver
