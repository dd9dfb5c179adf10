#include "driver/sysfs_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mx/posix/digits.h"
#include "mx/posix/retry.h"
#include "mx/posix/unique_fd.h"

namespace mx::driver {

std::string SystemReason() { return SystemReason(errno); }

std::string SystemReason(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which need not be in the buffer.
  return ::strerror_r(error, buffer, sizeof buffer);
}

std::optional<std::string> ReadTextFile(const std::string& path, std::string& why, std::size_t limit) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    why = "Cannot open " + path + ": " + SystemReason();
    return std::nullopt;
  }
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t got = posix::RetryOnInterrupt([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (got < 0) {
      why = "Cannot read " + path + ": " + SystemReason();
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > limit) {
      why = "Cannot read " + path + ": longer than " + std::to_string(limit) + " bytes";
      return std::nullopt;
    }
    // A sysfs attribute or a regular file gives all it holds at once: a short read has met the
    // end, and asking again would cost a system call for nothing.
    if (static_cast<std::size_t>(got) < sizeof buffer) break;
  }
  return text;
}

namespace {

std::string_view TrimLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> ReadNumberFile(const std::string& path, std::string& why, bool hex) {
  std::optional<std::string> text = ReadTextFile(path, why, 64);
  if (!text) return std::nullopt;
  std::string_view token = TrimLineEnd(*text);
  std::optional<std::uint64_t> value = hex ? ParseHex(token) : ParseDecimal(token);
  if (!value) why = path + ": not a " + (hex ? "hexadecimal" : "decimal") + " number";
  return value;
}

}  // namespace

std::optional<std::uint64_t> ParseHex(std::string_view token) {
  if (token.size() < 3 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X')) return std::nullopt;
  return posix::ParseDigits(token.substr(2), 16);
}

std::optional<std::uint64_t> ParseDecimal(std::string_view token) { return posix::ParseDigits(token, 10); }

std::optional<std::uint64_t> ReadHexFile(const std::string& path, std::string& why) {
  return ReadNumberFile(path, why, true);
}

std::optional<std::uint64_t> ReadDecimalFile(const std::string& path, std::string& why) {
  return ReadNumberFile(path, why, false);
}

}  // namespace mx::driver
