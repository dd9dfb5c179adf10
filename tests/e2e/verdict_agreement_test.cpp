// SPDX-License-Identifier: MIT
// One verdict: on each staged tree the real `muxaphon 1` and the real muxaphon-check (text and
// JSON) agree. The check says usable exactly when the program switches, and where the program
// refuses, the check's problem is the reason the program's trace gives (MUXAPHON_DEBUG=1).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "bounded_run.h"
#include "vcard_fixture.h"

namespace fs = std::filesystem;
using mx::test::ProcessResult;

namespace {

// Stages a virtual card tree, damages one thing in it, then runs the program and the check on that
// same tree and compares their exit statuses and wording. The fixture supplies the temporary
// directory and the runner, and the helpers spoil files or cut the driver's reason out of the
// trace. The second test moves the whole tree to a path too long to open and expects the same
// reason from both. The message below marks where the driver's reason ends in the trace, so a
// change to that wording leaves no reason to find.
constexpr const char* kLayerMessage = "; BTDRV: BTDRV_Open(0x109E, 0x036E, 0)";

// Opening for both reading and writing keeps the rest of the file; output mode alone would
// truncate it. The file must already exist.
void WriteBytes(const fs::path& file, std::size_t offset, const std::string& bytes) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// mkfifo fails on an existing name, so the regular file goes first. The assertion returns from
// this helper only; the calling test runs on with the failure recorded.
void Fifo(const fs::path& file) {
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
}

// The driver's reason on the line of the Bt878's open: after "driver: ", before the layer's message.
std::string ProgramReason(const std::string& err) {
  const std::size_t at = err.find(kLayerMessage);
  if (at == std::string::npos) return "";
  // The line starts after the last newline before the message, or at 0 when the message is on the
  // first line.
  const std::size_t start = err.rfind('\n', at) == std::string::npos ? 0 : err.rfind('\n', at) + 1;
  const std::string line = err.substr(start, at - start);
  // The prefix is 8 characters: "driver: no device x" gives "no device x". An empty result stands
  // for both a missing message and a missing prefix, and the caller must treat it as a failure.
  return line.rfind("driver: ", 0) == 0 ? line.substr(8) : "";
}

class VerdictAgreement : public ::testing::Test {
 protected:
  // Reads sysroot at each call, so a test may point it elsewhere between runs. The program's own
  // path is also argv[0].
  ProcessResult Run(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::map<std::string, std::string> env = {{"MUXAPHON_SYSROOT", sysroot.string()},
                                                    {"MUXAPHON_DEBUG", "1"},
                                                    {"XDG_CONFIG_HOME", (tmp.path() / "config").string()},
                                                    {"HOME", (tmp.path() / "home").string()}};
    return mx::test::RunBounded(program, argv, env, tmp.path(), std::chrono::seconds(30));
  }

  mx::test::TempDir tmp;
  // Initialised from tmp, which must therefore stay declared before it.
  fs::path sysroot = tmp.path() / "sysroot";
};

TEST_F(VerdictAgreement, TheCheckSaysUsableExactlyWhenTheProgramSwitchesAndNamesItsReason) {
  const struct {
    const char* what;
    // Receives the directory of the first staged card and changes it in place, before any of the
    // programs run.
    std::function<void(const fs::path& device)> stage;
  } cases[] = {
      {"a card as the tool makes it", [](const fs::path&) {}},
      {"irq 0: no interrupt routed to the slot", [](const fs::path& d) { mx::test::WriteFileText(d / "irq", "0\n"); }},
      {"irq not a number", [](const fs::path& d) { mx::test::WriteFileText(d / "irq", "eleven\n"); }},
      {"irq missing", [](const fs::path& d) { fs::remove(d / "irq"); }},
      {"resource0 shorter than its region, not than the registers",
       [](const fs::path& d) { fs::resize_file(d / "resource0", 0x400); }},
      {"resource0 shorter than the registers", [](const fs::path& d) { fs::resize_file(d / "resource0", 0x100); }},
      {"BAR0 in config differs from resource",
       [](const fs::path& d) { WriteBytes(d / "config", 0x10, std::string("\0\0\0\xd0", 4)); }},
      {"memory decoding off", [](const fs::path& d) { WriteBytes(d / "config", 0x04, std::string("\x04\x00", 2)); }},
      {"a resource file that is garbled", [](const fs::path& d) { mx::test::WriteFileText(d / "resource", "zap\n"); }},
      {"a FIFO for resource", [](const fs::path& d) { Fifo(d / "resource"); }},
      {"a FIFO for irq", [](const fs::path& d) { Fifo(d / "irq"); }},
      {"a FIFO for config", [](const fs::path& d) { Fifo(d / "config"); }},
      {"a FIFO for resource0", [](const fs::path& d) { Fifo(d / "resource0"); }},
      {"a FIFO for vendor, which the scan passes over", [](const fs::path& d) { Fifo(d / "vendor"); }},
      {"a FIFO for device, which the scan passes over", [](const fs::path& d) { Fifo(d / "device"); }},
      {"a FIFO for the interrupt device, which the program never opens",
       [this](const fs::path&) { Fifo(sysroot / "dev" / "uio0"); }},
      {"resource0 a link out of the tree",
       [this](const fs::path& d) {
         // The inner block closes the stream, so all 0x1000 bytes are written before the link is
         // made.
         const fs::path outside = tmp.path() / "someone-elses-file";
         { std::ofstream(outside, std::ios::binary) << std::string(0x1000, '\0'); }
         fs::remove(d / "resource0");
         fs::create_symlink(outside, d / "resource0");
       }},
      {"a sixteen-byte region",
       [](const fs::path& d) {
         std::string resource = mx::test::ReadFileText(d / "resource").value_or("");
         // The first line of resource holds start, end and flags, separated by blanks. An
         // unreadable or empty file makes stoull throw, which fails the test.
         const std::uint64_t base = std::stoull(resource.substr(0, resource.find(' ')), nullptr, 16);
         char line[80];
         std::snprintf(line, sizeof line, "0x%016llx 0x%016llx", static_cast<unsigned long long>(base),
                       static_cast<unsigned long long>(base + 0xf));
         // Replaces everything up to the second blank, keeping the flags and the later lines. The
         // end address is inclusive: a base of 0xd0000000 ends at 0xd000000f for 16 bytes.
         resource.replace(0, resource.find(' ', resource.find(' ') + 1), line);
         mx::test::WriteFileText(d / "resource", resource);
         // Keeps the file as long as the region now claims, so the region's size is what is wrong,
         // not a mismatch between the two.
         fs::resize_file(d / "resource0", 16);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new tree, so no damage carries over to the next.
    fs::remove_all(sysroot);
    const ProcessResult made = Run(MUXAPHON_VCARD, {"create", sysroot.string(), "878"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    c.stage(mx::test::VirtualCards(sysroot).Devices().at(0));

    const ProcessResult program = Run(MUXAPHON_BIN, {"1"});
    const ProcessResult text = Run(MUXAPHON_CHECK, {});
    const ProcessResult json = Run(MUXAPHON_CHECK, {"--json"});
    ASSERT_EQ(program.termSignal, 0);
    // Only 0 (switched) and 1 (refused) are verdicts; another status stops the test instead of
    // passing as a refusal.
    ASSERT_TRUE(program.exitStatus == 0 || program.exitStatus == 1) << program.err;
    const bool switched = program.exitStatus == 0;
    EXPECT_EQ(text.exitStatus == 0, switched) << program.err << "\n" << text.out;
    EXPECT_EQ(json.exitStatus, text.exitStatus) << json.out;
    EXPECT_NE(json.out.find(switched ? "\"usable\": true" : "\"usable\": false"), std::string::npos) << json.out;
    if (switched) continue;
    const std::string reason = ProgramReason(program.err);
    // An empty reason must not reach the search below, where "problem: " alone would match
    // whatever problem the check printed.
    if (reason.empty()) {
      ADD_FAILURE() << "the program's refusal has no driver reason:\n" << program.err;
      continue;
    }
    // A scan that finds no card names what it passed over; the check, which lists no card then,
    // names the same.
    const std::size_t passedOver = reason.find("; passed over ");
    if (reason.rfind("no device ", 0) == 0 && passedOver != std::string::npos) {
      // Skipping 2 characters drops the "; ", so the text searched for begins with "passed over".
      EXPECT_NE(text.out.find(reason.substr(passedOver + 2)), std::string::npos) << reason << "\n" << text.out;
      continue;
    }
    EXPECT_NE(text.out.find("problem: " + reason), std::string::npos) << reason << "\n" << text.out;
  }
}

// TREE moved to the end of a chain of directories whose path is longer than PATH_MAX, made one
// step at a time through descriptors (no single path could name it); its new path.
fs::path MoveBeyondPathMax(const fs::path& tree) {
  // 200 characters stay below Linux's limit of 255 for one name. Each round adds 201 with the
  // separator, so from a 15-character parent the path passes 4096 after 21 rounds.
  const std::string step(200, 'd');
  fs::path deep = tree.parent_path();
  // O_PATH is enough, since the descriptor only serves as the base for the *at calls.
  int dir = ::open(deep.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (dir >= 0 && deep.string().size() <= PATH_MAX) {
    // A failed step yields -1, which ends the loop and is reported by the check after it.
    const int next =
        ::mkdirat(dir, step.c_str(), 0755) == 0 ? ::openat(dir, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(dir);
    dir = next;
    deep /= step;
  }
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_GE(dir, 0) << "the chain of directories";
  EXPECT_EQ(::renameat(AT_FDCWD, tree.c_str(), dir, "tree"), 0) << tree;
  if (dir >= 0) ::close(dir);
  return deep / "tree";
}

// Reached by a path the system refuses as too long, the tree is not said to be missing.
TEST_F(VerdictAgreement, ARootBeyondPathMaxIsReportedAsTooLongANameByBoth) {
  const ProcessResult made = Run(MUXAPHON_VCARD, {"create", sysroot.string(), "878"});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  // The tree is created under its short path first and moved afterwards; the expected reason is
  // built from the new path, so it must follow this line.
  sysroot = MoveBeyondPathMax(sysroot);
  const std::string reason = "Cannot open " + (sysroot / "sys/bus/pci/devices").string() + ": File name too long";

  const ProcessResult program = Run(MUXAPHON_BIN, {"1"});
  EXPECT_EQ(program.exitStatus, 1);
  // Position 0 means the trace has to begin with this reason, with nothing printed before it.
  EXPECT_EQ(program.err.rfind("driver: " + reason + "; BTDRV: ", 0), 0u) << program.err;
  const ProcessResult text = Run(MUXAPHON_CHECK, {});
  EXPECT_EQ(text.exitStatus, 1);
  EXPECT_NE(text.out.find("problem: " + reason + "\n"), std::string::npos) << text.out;
  for (const std::string* said : {&program.err, &text.out}) {
    EXPECT_EQ(said->find("No such file or directory"), std::string::npos) << *said;
  }
}

}  // namespace
