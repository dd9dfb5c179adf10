// SPDX-License-Identifier: MIT
// Profile writes are safe: a write that cannot be done changes nothing, concurrent writers keep
// each other's keys, a writer holding the lock for good makes others fail instead of hang, and
// a killed writer never leaves a torn file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

using mx::test::ReadFile;
using mx::test::RunInChild;
using mx::test::RunUnprivileged;
using mx::test::TempDir;
using mx::test::WaitUntil;
using mx::test::WriteFile;
using Clock = std::chrono::steady_clock;

const std::string kSettings = "; Muxaphon\n[Karte]\nTyp=5\n\n[Quelle]\nInput=2\n";

std::string Read(const std::string& path, const char* section, const char* key) {
  std::string buffer(64, '\0');
  const DWORD length = GetPrivateProfileStringA(section, key, "<missing>", buffer.data(), 64, path.c_str());
  buffer.resize(length);
  return buffer;
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

class ProfileWriteSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(path, kSettings); }
  // The file is as it was, and nothing is left beside it.
  void ExpectUnchanged() {
    EXPECT_EQ(ReadFile(path), kSettings);
    EXPECT_EQ(Entries(), std::vector<std::string>{"mx.ini"});
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir;
  std::string path = dir / "mx.ini";
};

TEST_F(ProfileWriteSafetyTest, ReadOnlyFileIsNotWrittenAndStaysByteForByte) {
  chmod(path.c_str(), 0444);
  EXPECT_FALSE(WritePrivateProfileStringA("Karte", "Typ", "9", path.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("Karte", nullptr, nullptr, path.c_str()));
  ExpectUnchanged();
  EXPECT_EQ(ModeOf(path), 0444u);
}

TEST_F(ProfileWriteSafetyTest, UnwritableDirectoryFailsTheWriteAndChangesNothing) {
  chmod(path.c_str(), 0666);  // the file itself may be written; its directory may not
  chmod(dir.path().c_str(), 0555);
  EXPECT_EQ(RunUnprivileged([&] { return WritePrivateProfileStringA("Karte", "Typ", "9", path.c_str()); }), FALSE);
  chmod(dir.path().c_str(), 0755);
  ExpectUnchanged();
}

TEST_F(ProfileWriteSafetyTest, FullDiskFailsTheWriteAndChangesNothing) {
  // A file size limit below the new file's size fails its write as a full disk does; the
  // signal it raises (SIGXFSZ, fatal by default) does not end the writer.
  EXPECT_EQ(RunInChild([&] {
              const rlimit limit{16, 16};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
              return WritePrivateProfileStringA("Karte", "Typ", "9", path.c_str());
            }),
            FALSE);
  ExpectUnchanged();
}

TEST_F(ProfileWriteSafetyTest, RewriteKeepsTheFilesMode) {
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "9", path.c_str()));
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(Read(path, "Karte", "Typ"), "9");
}

TEST_F(ProfileWriteSafetyTest, AWriteLeavesNoLockOrTemporaryFileBeside) {
  ASSERT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "9", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Neu", "Key", "1", (dir / "other.ini").c_str()));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"mx.ini", "other.ini"}));
}

struct LinkCase {
  const char* what;
  const char* link;                   // where mx.ini points
  std::optional<std::string> target;  // what the target holds first; nullopt: nothing yet
  BOOL result;
  const char* targetAfter;           // the target's path below the directory
  std::optional<std::string> after;  // its bytes afterwards
};

// A link to the settings (into a synced folder, say) is written through and stays a link, also
// while it points at nothing yet.
TEST(ProfileLinkTest, ALinkIsWrittenThroughAndStaysALink) {
  const LinkCase cases[] = {
      {"a link to a file", "real.ini", "[Karte]\nTyp=1\n", TRUE, "real.ini", "[Karte]\nTyp=9\n"},
      {"a dangling link creates its target", "real.ini", std::nullopt, TRUE, "real.ini", "[Karte]\nTyp=9\n"},
      {"a dangling link into a subdirectory", "sub/real.ini", std::nullopt, TRUE, "sub/real.ini", "[Karte]\nTyp=9\n"},
      {"a chain of links, the last one dangling", "chain.ini", std::nullopt, TRUE, "real.ini", "[Karte]\nTyp=9\n"},
      {"a dangling link into a missing directory fails", "gone/real.ini", std::nullopt, FALSE, "gone/real.ini",
       std::nullopt},
      {"a loop of links fails", "loop.ini", std::nullopt, FALSE, "loop.ini", std::nullopt},
  };
  for (const LinkCase& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("real.ini", dir / "chain.ini");
    std::filesystem::create_symlink("loop2.ini", dir / "loop.ini");
    std::filesystem::create_symlink("loop.ini", dir / "loop2.ini");
    if (c.target) WriteFile(dir / c.targetAfter, *c.target);
    const std::string link = dir / "mx.ini";
    std::filesystem::create_symlink(c.link, link);
    EXPECT_EQ(WritePrivateProfileStringA("Karte", "Typ", "9", link.c_str()), c.result) << c.what;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.what;
    EXPECT_EQ(std::filesystem::read_symlink(link), c.link) << c.what;
    EXPECT_EQ(ReadFile(dir / c.targetAfter), c.after) << c.what;
  }
}

// Another process that holds the settings lock (the directory's) and does not let go.
class LockHolder {
 public:
  LockHolder(const std::string& directory, std::chrono::milliseconds holdFor) {
    int ready[2];
    if (pipe(ready) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      usleep(static_cast<useconds_t>(holdFor.count() * 1000));
      _exit(0);
    }
    close(ready[1]);
    char byte;
    m_holding = m_pid > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~LockHolder() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool holding() const { return m_holding; }

 private:
  pid_t m_pid = -1;
  bool m_holding = false;
};

TEST_F(ProfileWriteSafetyTest, ALockHeldForGoodFailsTheWriteAfterABoundedWaitAndChangesNothing) {
  LockHolder holder(dir.path(), std::chrono::minutes(1));
  ASSERT_TRUE(holder.holding());
  const auto start = Clock::now();
  EXPECT_FALSE(WritePrivateProfileStringA("Karte", "Typ", "9", path.c_str()));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(1)) << "a writer waits for the lock before it gives up";
  EXPECT_LT(waited, std::chrono::seconds(10)) << "the wait is bounded";
  ExpectUnchanged();
  EXPECT_EQ(Read(path, "Karte", "Typ"), "5") << "reads do not wait for the lock";
}

TEST_F(ProfileWriteSafetyTest, ALockHeldForAMomentIsWaitedFor) {
  LockHolder holder(dir.path(), std::chrono::milliseconds(300));
  ASSERT_TRUE(holder.holding());
  EXPECT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "9", path.c_str()));
  EXPECT_EQ(Read(path, "Karte", "Typ"), "9");
}

// `sudo XDG_CONFIG_HOME=$HOME/.config muxaphon`: what root creates in the user's directory
// belongs to the user, whose own runs then read and write it.
TEST(ProfileOwnerTest, WhatRootCreatesInAUsersDirectoryBelongsToThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kUser = 65534;  // the uid RunUnprivileged runs as
  constexpr gid_t kGroup = 65534;
  TempDir tmp;
  const std::string home = tmp / "home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(chown(home.c_str(), kUser, kGroup), 0);
  const std::string configHome = home + "/.config";
  mx::test::ScopedEnv xdg("XDG_CONFIG_HOME", configHome.c_str());
  ASSERT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "5", "mx.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("Quelle", "Input", "2", "mx.ini"));

  const std::string directory = configHome + "/" MX_PROFILE_DIR_NAME;
  for (const std::string& made : {configHome, directory, directory + "/mx.ini"}) {
    struct stat status {};
    ASSERT_EQ(stat(made.c_str(), &status), 0) << made;
    EXPECT_EQ(status.st_uid, kUser) << made;
    EXPECT_EQ(status.st_gid, kGroup) << made;
  }
  EXPECT_EQ(RunUnprivileged([] {
              char buffer[4];
              GetPrivateProfileStringA("Karte", "Typ", "0", buffer, sizeof buffer, "mx.ini");
              if (std::string(buffer) != "5") return 1;
              return WritePrivateProfileStringA("Karte", "Typ", "7", "mx.ini") ? 0 : 2;
            }),
            0);
  EXPECT_EQ(ReadFile(directory + "/mx.ini"), "[Karte]\nTyp=7\n[Quelle]\nInput=2\n");
}

TEST_F(ProfileWriteSafetyTest, ConcurrentWritersOfDifferentKeysAllKeepTheirKeys) {
  constexpr int kWriters = 8;
  constexpr int kWritesEach = 25;
  int startPipe[2];
  ASSERT_EQ(pipe(startPipe), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(startPipe[1]);
      char go;
      if (read(startPipe[0], &go, 1) < 0) _exit(98);  // all start together when the pipe closes
      const std::string key = "Key" + std::to_string(w);
      const std::string section = w % 2 == 0 ? "Even" : "Odd";
      for (int i = 1; i <= kWritesEach; ++i) {
        if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), std::to_string(i).c_str(), path.c_str()))
          _exit(1);
      }
      _exit(0);
    }
    writers.push_back(child);
  }
  close(startPipe[0]);
  close(startPipe[1]);
  const auto deadline = Clock::now() + mx::test::kChildDeadline;
  for (pid_t child : writers) EXPECT_EQ(WaitUntil(child, deadline), 0) << "every write succeeded, in time";
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(Read(path, w % 2 == 0 ? "Even" : "Odd", ("Key" + std::to_string(w)).c_str()), std::to_string(kWritesEach))
        << "writer " << w;
  }
  EXPECT_EQ(Read(path, "Karte", "Typ"), "5");
  EXPECT_EQ(Read(path, "Quelle", "Input"), "2");
}

// Many sections and a long value make each rewrite long enough to be killed in the middle.
std::string LargeSettings() {
  std::string text = "[Counter]\nValue=0\n";
  for (int s = 0; s < 40; ++s) {
    text += "\n[Section" + std::to_string(s) + "]\n";
    for (int k = 0; k < 40; ++k) text += "Key" + std::to_string(k) + "=value " + std::to_string(s * 100 + k) + "\n";
  }
  text += "\n[Padding]\nText=" + std::string(512 * 1024, 'p') + "\n";
  return text;
}

void ExpectEveryOtherSectionIntact(const std::string& path) {
  for (int s = 0; s < 40; s += 13) {
    const std::string section = "Section" + std::to_string(s);
    EXPECT_EQ(Read(path, section.c_str(), "Key39"), "value " + std::to_string(s * 100 + 39)) << section;
  }
  std::string padding(600 * 1024, '\0');
  EXPECT_EQ(
      GetPrivateProfileStringA("Padding", "Text", "", padding.data(), static_cast<DWORD>(padding.size()), path.c_str()),
      512u * 1024);
}

// A child that rewrites the counter until it is killed; killed at the latest when it goes out of
// scope, so a failing check cannot leave it running.
class EndlessWriter {
 public:
  explicit EndlessWriter(const std::string& path) : m_pid(fork()) {
    if (m_pid == 0) {
      for (long i = 1;; ++i) WritePrivateProfileStringA("Counter", "Value", std::to_string(i).c_str(), path.c_str());
    }
  }
  ~EndlessWriter() { Kill(); }
  EndlessWriter(const EndlessWriter&) = delete;
  EndlessWriter& operator=(const EndlessWriter&) = delete;
  bool started() const { return m_pid > 0; }
  // True when it died of the SIGKILL.
  bool Kill() {
    if (m_pid <= 0) return false;
    kill(m_pid, SIGKILL);
    int status = 0;
    const bool reaped = waitpid(m_pid, &status, 0) == m_pid;
    m_pid = -1;
    return reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t m_pid;
};

long CounterOf(const std::string& path) {
  const std::string text = Read(path, "Counter", "Value");
  return text == "<missing>" ? -1 : std::stol(text);
}

TEST_F(ProfileWriteSafetyTest, WriterKilledInTheMiddleOfManyWritesLeavesAWholeFile) {
  WriteFile(path, LargeSettings());
  for (int round = 1; round <= 6; ++round) {
    const long target = CounterOf(path) + round;  // a different number of writes each round
    EndlessWriter writer(path);
    ASSERT_TRUE(writer.started());
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (long seen = CounterOf(path); seen < target; seen = CounterOf(path)) {
      ASSERT_GE(seen, 0) << "round " << round << ": the counter vanished while the writer ran";
      ASSERT_LT(Clock::now(), deadline) << "round " << round << ": the writer is stuck at " << seen;
      usleep(200);
    }
    ASSERT_TRUE(writer.Kill());
    EXPECT_GE(CounterOf(path), target) << "round " << round;
    ExpectEveryOtherSectionIntact(path);
  }
  // The next writer takes over what the killed one left (its temporary file; its lock died with it).
  ASSERT_TRUE(WritePrivateProfileStringA("Counter", "Value", "12345", path.c_str()));
  EXPECT_EQ(CounterOf(path), 12345);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  ExpectEveryOtherSectionIntact(path);
}

}  // namespace
