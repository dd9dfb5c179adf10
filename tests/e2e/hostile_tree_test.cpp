// SPDX-License-Identifier: MIT
// The real muxaphon on trees a hostile user builds: FIFOs in place of files, a link out of the
// tree, a tiny register region, and resource0 truncated while the program has it mapped. None
// may hang the program, kill it, or let it write anything outside the tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "bounded_run.h"
#include "vcard_fixture.h"

namespace fs = std::filesystem;
using mx::test::ProcessResult;

namespace {

// Each test builds a virtual card tree in a temporary directory, spoils one part of it, and runs
// the real program in batch mode under a time limit. The outcome is judged by the termination
// signal, the exit status and, where it matters, the bytes or size of the register file. The tree
// path is shared by the creating tool, the program's environment and the card helper, so
// CreateCards has to come before Device.
constexpr std::uint32_t kGpioOutEnable = 0x118;
constexpr std::uint32_t kGpioData = 0x200;

class HostileTree : public ::testing::Test {
 protected:
  void CreateCards(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {MUXAPHON_VCARD, "create", sysroot.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = mx::test::RunProgram(MUXAPHON_VCARD, argv, {}, {});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
  }
  fs::path Device() const { return cards.Devices().at(0); }

  std::map<std::string, std::string> Environment() const {
    return {{"MUXAPHON_SYSROOT", sysroot.string()},
            {"XDG_CONFIG_HOME", (tmp.path() / "config").string()},
            {"HOME", (tmp.path() / "home").string()}};
  }

  ProcessResult RunWithin(const std::string& mode, std::chrono::seconds limit,
                          std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> env = Environment();
    // insert keeps keys that are already there, so extra can add variables but cannot redirect the
    // three set above.
    env.insert(extra.begin(), extra.end());
    return mx::test::RunBounded(MUXAPHON_BIN, {MUXAPHON_BIN, mode}, env, tmp.path(), limit);
  }

  // Declaration order matters: sysroot is initialised from tmp, and cards from sysroot.
  mx::test::TempDir tmp;
  fs::path sysroot = tmp.path() / "sysroot";
  mx::test::VirtualCards cards{sysroot};
};

// Reads a little-endian word: bytes 18 01 00 00 give 0x118. Bytes past the end of the file stay
// zero, so a zero result alone does not show that the file reaches that offset.
std::uint32_t WordAt(const fs::path& file, std::size_t offset) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  unsigned char b[4] = {};
  in.read(reinterpret_cast<char*>(b), 4);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

TEST_F(HostileTree, AFifoInPlaceOfAnyFileEndsTheRunAtOnce) {
  const struct {
    const char* file;  // of the card's device directory, or of the tree with a leading '/'
    int exitStatus;
    // clang-format off
  } cases[] = {
      {"device", 1}, {"resource", 1}, {"irq", 1}, {"config", 1}, {"resource0", 1}, {"vendor", 1},
      {"/dev/uio0", 0},  // the program never enables the interrupt
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A new tree for each case, so that the FIFO of the previous one cannot decide the result.
    fs::remove_all(sysroot);
    CreateCards({"878"});
    // The leading slash is dropped because joining an absolute path discards the left side:
    // sysroot / "/dev/uio0" would name the machine's own device, and the next line would remove
    // it.
    const fs::path path = c.file[0] == '/' ? sysroot / (c.file + 1) : Device() / c.file;
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const ProcessResult r = RunWithin("1", std::chrono::seconds(20));
    EXPECT_EQ(r.termSignal, 0) << "SIGKILL means it hung";
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(HostileTree, Resource0LinkedOutOfTheTreeIsNotTouched) {
  CreateCards({"878"});
  // The 0x1000 zero bytes cover both offsets checked below (0x118 and 0x200), so a nonzero word
  // there means a write came through the link.
  const fs::path outside = tmp.path() / "someone-elses-file";
  { std::ofstream(outside, std::ios::binary) << std::string(0x1000, '\0'); }
  fs::remove(Device() / "resource0");
  fs::create_symlink(outside, Device() / "resource0");

  const ProcessResult r = RunWithin("1", std::chrono::seconds(20));
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.exitStatus, 1) << "no usable card inside the tree";
  EXPECT_EQ(WordAt(outside, kGpioOutEnable), 0u);
  EXPECT_EQ(WordAt(outside, kGpioData), 0u);
}

TEST_F(HostileTree, ASixteenByteRegionIsNoCardAndIsLeftAlone) {
  CreateCards({"878"});
  const fs::path device = Device();
  // The resource line and the file both say 16 bytes.
  std::string resource = mx::test::ReadFileText(device / "resource").value_or("");
  // Position of the second space: the start and end addresses before it are replaced, the rest of
  // the text is kept.
  const std::size_t end = resource.find(' ', resource.find(' ') + 1);
  const std::string start = resource.substr(0, resource.find(' '));
  const std::uint64_t base = std::stoull(start, nullptr, 16);
  char line[80];
  // The end address is inclusive, hence base + 0xf for 16 bytes: base 0xf0000000 gives
  // "0x00000000f0000000 0x00000000f000000f".
  std::snprintf(line, sizeof line, "0x%016llx 0x%016llx", static_cast<unsigned long long>(base),
                static_cast<unsigned long long>(base + 0xf));
  resource.replace(0, end, line);
  mx::test::WriteFileText(device / "resource", resource);
  fs::resize_file(device / "resource0", 16);

  for (const char* mode : {"1", "0"}) {
    const ProcessResult r = RunWithin(mode, std::chrono::seconds(20));
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 1) << mode;
  }
  EXPECT_EQ(fs::file_size(device / "resource0"), 16u);
  // The fallback "x" makes an unreadable file fail the comparison.
  EXPECT_EQ(mx::test::ReadFileText(device / "resource0").value_or("x"), std::string(16, '\0'));
}

TEST_F(HostileTree, Resource0TruncatedWhileMappedKillsNothing) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot start with a preloaded mmap; the layer's own truncation test covers it";
#endif
  CreateCards({"878"});
  // ASan wants its runtime first among the libraries; the preloaded one only wraps mmap.
  const ProcessResult r =
      RunWithin("1", std::chrono::seconds(20),
                {{"LD_PRELOAD", MUXAPHON_TRUNCATE_AFTER_MAP}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  EXPECT_EQ(r.termSignal, 0) << "SIGBUS must not end the program";
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(fs::file_size(Device() / "resource0"), 0u) << "the preload did truncate it, and no write grew it again";
}

}  // namespace
