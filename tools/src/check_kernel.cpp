// SPDX-License-Identifier: MIT
#include "check_kernel.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cerrno>

#include <vector>

#include "driver/sysfs_file.h"
#include "proc_file.h"
#include "mx/posix/text.h"
#ifdef MUXAPHON_HAVE_ZLIB
#include <zlib.h>
#endif

namespace mx::check {
namespace {

// Works out whether the kernel refuses user mappings of I/O memory that a driver has claimed.
// ReadIoMemoryState gathers the command line and the kernel config, which it looks for first as
// plain text under boot and then, where zlib is built in, as proc/config.gz. Two parsers reduce
// these texts to flags, and the flags decide the answer; when they do not suffice, `why` tells
// what was missing. The limit here, 16 MiB, holds for the plain config, the packed file and its
// inflated text alike.
constexpr std::size_t kConfigLimit = 16u << 20;

#ifdef MUXAPHON_HAVE_ZLIB
// The uncompressed text of a gzip file, at most kConfigLimit bytes.
std::optional<std::string> ReadGzip(const driver::Sysroot& sysroot, const std::string& path, driver::Refusal& why) {
  std::optional<std::string> packed = ReadProcText(sysroot, path, why, kConfigLimit);
  if (!packed) return std::nullopt;
  z_stream stream{};
  // Adding 32 to the largest window size, 15, makes zlib detect a gzip or zlib header by itself;
  // plain 15 would accept only zlib.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) {
    why = path + ": cannot start decompressing";
    return std::nullopt;
  }
  std::string text;
  stream.next_in = reinterpret_cast<Bytef*>(packed->data());
  stream.avail_in = static_cast<uInt>(packed->size());
  int result = Z_OK;
  // One round past the limit tells a text of exactly the limit from a longer one.
  while (result == Z_OK && text.size() <= kConfigLimit) {
    char buffer[16384];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  // Tested before the result, because a loop stopped by the limit can leave Z_OK, which the next
  // check would report as an incomplete file. The text overshoots by at most one buffer, 16384
  // bytes.
  if (text.size() > kConfigLimit) {
    why = path + ": inflates past the " + std::to_string(kConfigLimit) + "-byte limit";
    return std::nullopt;
  }
  if (result != Z_STREAM_END) {
    why = path + ": not a complete gzip file";
    return std::nullopt;
  }
  return text;
}
#endif

// Prefers the release recorded in the tree to that of the running kernel; empty when neither can
// be had, and then no config under boot is tried.
std::string KernelRelease(const driver::Sysroot& sysroot) {
  driver::Refusal why;
  if (std::optional<std::string> release =
          ReadProcText(sysroot, TreePath(sysroot, "proc/sys/kernel/osrelease"), why, 256)) {
    return std::string(posix::WithoutLineEnd(*release));
  }
  utsname names{};
  return ::uname(&names) == 0 ? names.release : "";
}

}  // namespace

const char* TristateName(Tristate value) {
  switch (value) {
    case Tristate::No: return "no";
    case Tristate::Yes: return "yes";
    case Tristate::Unknown: break;
  }
  return "unknown";
}

bool CommandLineRelaxesIoMemory(std::string_view cmdline) {
  bool relaxed = false;
  posix::ForEachWord(cmdline, [&](std::string_view word) {
    // Each iomem= word overwrites the one before: "iomem=relaxed iomem=strict" sets true, then
    // false.
    if (word.substr(0, 6) == "iomem=") relaxed = word == "iomem=relaxed";
  });
  return relaxed;
}

// Lines must match in full, so "# CONFIG_STRICT_DEVMEM is not set" does not count. Never gives
// Unknown: that value stays only where no config was read.
Tristate ConfigHasIoStrictDevmem(std::string_view config) {
  bool strict = false, ioStrict = false;
  posix::ForEachLine(config, [&](std::string_view line) {
    if (line == "CONFIG_STRICT_DEVMEM=y") strict = true;
    if (line == "CONFIG_IO_STRICT_DEVMEM=y") ioStrict = true;
  });
  return strict && ioStrict ? Tristate::Yes : Tristate::No;
}

IoMemoryState ReadIoMemoryState(const driver::Sysroot& sysroot) {
  IoMemoryState state;
  driver::Refusal why;
  if (std::optional<std::string> cmdline = ReadProcText(sysroot, TreePath(sysroot, "proc/cmdline"), why, 65536)) {
    state.commandLineRead = true;
    state.relaxedOnCommandLine = CommandLineRelaxesIoMemory(*cmdline);
  } else {
    state.why = "the kernel command line: " + why.Text();
  }

  std::optional<std::string> config;
  std::vector<std::string> tried;
  const std::string release = KernelRelease(sysroot);
  const std::string boot = TreePath(sysroot, "boot/config-" + release);
  if (!release.empty() && (config = driver::ReadTextFile(sysroot, boot, why, kConfigLimit))) {
    state.configSource = boot;
  } else {
    if (!release.empty()) tried.push_back(why.Text());
    const std::string proc = TreePath(sysroot, "proc/config.gz");
#ifdef MUXAPHON_HAVE_ZLIB
    if ((config = ReadGzip(sysroot, proc, why))) {
      state.configSource = proc;
    } else {
      tried.push_back(why.Text());
    }
#else
    tried.push_back(proc + ": this build of the check cannot read compressed files");
#endif
  }
  if (config) state.ioStrictDevmem = ConfigHasIoStrictDevmem(*config);

  // iomem=relaxed settles the answer even without a config, and a config without strict I/O memory
  // settles it even without a command line; only a strict config needs both.
  if (state.relaxedOnCommandLine) {
    state.strict = Tristate::No;
  } else if (state.ioStrictDevmem == Tristate::No) {
    state.strict = Tristate::No;
  } else if (state.ioStrictDevmem == Tristate::Yes && state.commandLineRead) {
    state.strict = Tristate::Yes;
  } else if (state.ioStrictDevmem == Tristate::Yes) {
    // The command line could not be read here, so `why` already starts with that error, and
    // `strict` stays Unknown.
    state.why += "; so whether iomem=relaxed lifts the kernel's strict I/O memory";
  } else {
    std::string reasons;
    for (const std::string& reason : tried) reasons += (reasons.empty() ? "" : "; ") + reason;
    if (!state.why.empty()) state.why += "; ";
    state.why += "whether the kernel has strict I/O memory: its config could not be read (" + reasons + ")";
  }
  return state;
}

}  // namespace mx::check
