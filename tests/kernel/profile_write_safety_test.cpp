// Profile writes are safe: a write that cannot be done changes nothing, concurrent writers keep
// each other's keys, and a killed writer never leaves a torn file.
#include <gtest/gtest.h>
#include <signal.h>
#include <windows.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace {

using mx::test::ReadFile;
using mx::test::RunInChild;
using mx::test::RunUnprivileged;
using mx::test::TempDir;
using mx::test::WriteFile;

const std::string kSettings = "; Muxaphon\n[Karte]\nTyp=5\n\n[Quelle]\nInput=2\n";

std::string Read(const std::string& path, const char* section, const char* key) {
  std::string buffer(64, '\0');
  const DWORD length = GetPrivateProfileStringA(section, key, "<missing>", buffer.data(), 64, path.c_str());
  buffer.resize(length);
  return buffer;
}

mode_t ModeOf(const std::string& path) {
  struct stat status{};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

class ProfileWriteSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(path, kSettings); }
  // The file is as it was, and no temporary file is left beside it.
  void ExpectUnchanged() {
    EXPECT_EQ(ReadFile(path), kSettings);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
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
  // A file size limit below the new file's size fails its write as a full disk does.
  EXPECT_EQ(RunInChild([&] {
              signal(SIGXFSZ, SIG_IGN);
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

TEST_F(ProfileWriteSafetyTest, SymbolicLinkIsWrittenThroughAndStaysALink) {
  const std::string link = dir / "link.ini";
  std::filesystem::create_symlink(path, link);
  ASSERT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "9", link.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Read(path, "Karte", "Typ"), "9");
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
        if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), std::to_string(i).c_str(), path.c_str())) _exit(1);
      }
      _exit(0);
    }
    writers.push_back(child);
  }
  close(startPipe[0]);
  close(startPipe[1]);
  for (pid_t child : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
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
  EXPECT_EQ(GetPrivateProfileStringA("Padding", "Text", "", padding.data(), static_cast<DWORD>(padding.size()), path.c_str()),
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
    for (long seen = CounterOf(path); seen < target; seen = CounterOf(path)) {
      ASSERT_GE(seen, 0) << "round " << round << ": the counter vanished while the writer ran";
      usleep(200);
    }
    ASSERT_TRUE(writer.Kill());
    EXPECT_GE(CounterOf(path), target) << "round " << round;
    ExpectEveryOtherSectionIntact(path);
  }
  // The next writer takes over what the killed one left (its lock and its temporary file).
  ASSERT_TRUE(WritePrivateProfileStringA("Counter", "Value", "12345", path.c_str()));
  EXPECT_EQ(CounterOf(path), 12345);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  ExpectEveryOtherSectionIntact(path);
}

}  // namespace
