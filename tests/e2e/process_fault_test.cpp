// SPDX-License-Identifier: MIT
// Processes killed at random points and processes writing at once: the real muxaphon on a
// virtual card tree (in batch mode, and as the dialog on an X server of its own), and writer
// processes over the same settings file in a temporary XDG_CONFIG_HOME. A kill must never leave
// the card locked or the settings file torn; writers at once must never lose each other's keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "mx/win_profile.h"
#include "vcard_fixture.h"
#include "x_session.h"

namespace fs = std::filesystem;
using mx::testing::ChildProcess;

namespace {

constexpr int kKilledRuns = 100;
constexpr int kWriters = 8;
constexpr int kWritesEach = 200;

const char kSettings[] =
    "; settings of the process-fault test\n"
    "[Karte]\nTyp=3\n\n[Quelle]\nInput=1\n\n[Other]\nNote=keep me\n";

// A program that stops at each of its system calls, so that a test can kill it at a chosen one:
// where the kill lands does not depend on how busy the machine is. It runs under ptrace, with
// the leak check of the address sanitizer off, which cannot run under a tracer.
class SteppedProgram {
 public:
  explicit SteppedProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      const char* sanitizer = std::getenv("ASAN_OPTIONS");
      const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
      setenv("ASAN_OPTIONS", options.c_str(), 1);
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    // The tracee stops at its exec; from there every system call stops it twice (entry, exit).
    m_running =
        m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid && WIFSTOPPED(status) &&
        ptrace(PTRACE_SETOPTIONS, m_pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) == 0;
  }
  ~SteppedProgram() { Kill(); }
  SteppedProgram(const SteppedProgram&) = delete;
  SteppedProgram& operator=(const SteppedProgram&) = delete;

  bool started() const { return m_running; }

  // Runs it to its next system-call stop; false once it has ended.
  bool Step() {
    int signal = 0;
    while (m_running) {
      int status = 0;
      if (ptrace(PTRACE_SYSCALL, m_pid, nullptr, signal) != 0 || waitpid(m_pid, &status, 0) != m_pid) {
        Kill();
        break;
      }
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        m_running = false;
        break;
      }
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) return true;
      // An exec of its own (the thread sanitizer starts itself again) is an event, not a signal;
      // a signal of its own is handed on.
      signal = (status >> 16) != 0 ? 0 : WSTOPSIG(status);
    }
    return false;
  }

  // The number of system-call stops up to its end.
  long RunToTheEnd() {
    long stops = 0;
    while (Step()) ++stops;
    return stops;
  }

  // Kills it where it stands; true when it was still running.
  bool Kill() {
    if (!m_running) return false;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_running = false;
    return true;
  }

 private:
  pid_t m_pid = -1;
  bool m_running = false;
};

class ProcessFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The children inherit this environment; nothing of the user's is reached.
    setenv("MUXAPHON_SYSROOT", sysroot.c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    setenv("HOME", (tmp.path() / "home").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const mx::testing::ProgramResult made =
        mx::testing::RunProgram({MUXAPHON_VCARD, "create", sysroot.string(), "878"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fs::create_directories(settingsFile.parent_path());
    mx::test::WriteFileText(settingsFile, kSettings);
  }

  std::string Read(const char* section, const char* key) const {
    char buffer[64];
    GetPrivateProfileStringA(section, key, "(missing)", buffer, sizeof buffer, settingsFile.c_str());
    return buffer;
  }

  // The registers a clean `muxaphon 1` leaves on a card whose registers were all zero.
  std::vector<std::uint32_t> SwitchFromZero() const {
    cards.SetRegs(0, 0, 0, 0);
    const mx::testing::ProgramResult run = mx::testing::RunProgram({MUXAPHON_BIN, "1"});
    EXPECT_EQ(run.exitCode, 0) << "a run after the kill finds the card free: " << run.err;
    return {cards.ReadReg(0, 0x004), cards.ReadReg(0, 0x200), cards.ReadReg(0, 0x118)};
  }

  void ExpectSettingsWhole(int round) const {
    EXPECT_EQ(Read("Karte", "Typ"), "3") << "round " << round;
    EXPECT_EQ(Read("Quelle", "Input"), "1") << "round " << round;
    EXPECT_EQ(Read("Other", "Note"), "keep me") << "round " << round;
    const std::string counter = Read("Writers", "counter");
    EXPECT_TRUE(counter == "(missing)" || counter.find_first_not_of("0123456789") == std::string::npos)
        << "round " << round << ": counter " << counter;
  }

  mx::test::TempDir tmp;
  fs::path sysroot = tmp.path() / "sysroot";
  fs::path configHome = tmp.path() / "config";
  fs::path settingsFile = configHome / "muxaphon" / "mx.ini";
  mx::test::VirtualCards cards{sysroot};
};

TEST_F(ProcessFaultTest, BatchRunKilledAtRandomPointsLeavesTheCardFreeAndTheSettingsWhole) {
  const std::vector<std::uint32_t> switched = SwitchFromZero();
  ASSERT_NE(switched[2], 0u) << "a clean run drives the GPIO outputs";
  // The kills fall on system calls of a whole run, as the shortest of three clean ones made them.
  long stops = std::numeric_limits<long>::max();
  for (int run = 0; run < 3; ++run) {
    cards.SetRegs(0, 0, 0, 0);
    SteppedProgram clean({MUXAPHON_BIN, "1"});
    ASSERT_TRUE(clean.started()) << "cannot trace the program (ptrace refused)";
    stops = std::min(stops, clean.RunToTheEnd());
    EXPECT_EQ(std::vector<std::uint32_t>({cards.ReadReg(0, 0x004), cards.ReadReg(0, 0x200), cards.ReadReg(0, 0x118)}),
              switched)
        << "a traced run switches the card as a plain one does";
  }
  ASSERT_GT(stops, 10);

  std::mt19937 random(4711);
  std::uniform_int_distribution<long> killAt(1, stops * 9 / 10);  // well before any run's end
  int killedInTheRun = 0;
  for (int round = 1; round <= kKilledRuns; ++round) {
    ChildProcess writer({SETTINGS_WRITER, "endless"});
    SteppedProgram batch({MUXAPHON_BIN, "1"});
    ASSERT_TRUE(writer.started() && batch.started());
    const long stop = killAt(random);
    bool running = true;
    for (long s = 0; s < stop && running; ++s) running = batch.Step();
    killedInTheRun += batch.Kill() ? 1 : 0;
    writer.Kill(SIGKILL);
    writer.Finish();

    EXPECT_TRUE(mx::test::IsLockFree(cards.LockFileOf(0))) << "round " << round << ", killed at stop " << stop;
    ExpectSettingsWhole(round);
    EXPECT_EQ(SwitchFromZero(), switched) << "round " << round << ", killed at stop " << stop;
  }
  RecordProperty("batch_runs_killed", kKilledRuns);  // for docs/reliability.md
  RecordProperty("batch_run_system_call_stops", static_cast<int>(stops));
  RecordProperty("batch_runs_killed_before_their_end", killedInTheRun);
  EXPECT_EQ(killedInTheRun, kKilledRuns) << "every kill reached its run before the run ended";
  // The next writer takes over whatever a killed one left (its temporary file among it).
  ASSERT_EQ(mx::testing::RunProgram({SETTINGS_WRITER, "count", "last", "1"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(settingsFile.string() + ".tmp"));
  EXPECT_EQ(Read("Other", "Note"), "keep me");
}

TEST_F(ProcessFaultTest, EightProcessesWritingAtOnceLoseNoKey) {
  RecordProperty("settings_writes_at_once", kWriters * kWritesEach);  // for docs/reliability.md
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{SETTINGS_WRITER, "count", std::to_string(w), std::to_string(kWritesEach)}));
    ASSERT_TRUE(writers.back()->started());
  }
  for (int w = 0; w < kWriters; ++w) {
    const mx::testing::ProgramResult result = writers[static_cast<std::size_t>(w)]->Finish();
    EXPECT_EQ(result.exitCode, 0) << "writer " << w << " had a write fail: " << result.err;
  }
  for (int w = 0; w < kWriters; ++w) {
    std::string key = "w";
    key += std::to_string(w);
    EXPECT_EQ(Read("Writers", key.c_str()), std::to_string(kWritesEach)) << "writer " << w;
  }
  // Every writer's last writes of the program's keys: card 200 % 16, input 199 % 4.
  EXPECT_EQ(Read("Karte", "Typ"), "8");
  EXPECT_EQ(Read("Quelle", "Input"), "3");
  EXPECT_EQ(Read("Other", "Note"), "keep me");
  EXPECT_EQ(mx::test::ReadFileText(settingsFile).value_or("").rfind("; settings of the process-fault test\n", 0), 0u)
      << "the comment at the top stays";
}

TEST_F(ProcessFaultTest, DialogKilledWhileOpenLeavesTheCardFree) {
  mx::test::XvfbSession x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  setenv("DISPLAY", x.Display().c_str(), 1);
  ChildProcess dialog({MUXAPHON_BIN});
  ASSERT_TRUE(dialog.started());
  const std::string window =
      mx::test::RunTool({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Muxaphon 3.5$"})
          .output;
  ASSERT_FALSE(window.empty()) << "the dialog did not appear";
  EXPECT_FALSE(mx::test::IsLockFree(cards.LockFileOf(0))) << "the open dialog holds the card";

  dialog.Kill(SIGKILL);
  EXPECT_EQ(dialog.Finish().exitCode, -1) << "the dialog died of the signal";
  unsetenv("DISPLAY");
  EXPECT_TRUE(mx::test::IsLockFree(cards.LockFileOf(0)));
  cards.SetRegs(0, 0, 0, 0);
  const mx::testing::ProgramResult next = mx::testing::RunProgram({MUXAPHON_BIN, "1"});
  EXPECT_EQ(next.exitCode, 0) << "a batch run after the kill switches the card: " << next.err;
  EXPECT_NE(cards.ReadReg(0, 0x118), 0u);
  EXPECT_EQ(mx::test::ReadFileText(settingsFile), std::string(kSettings))
      << "a dialog that was only open wrote nothing";
}

}  // namespace
