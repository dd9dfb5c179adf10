// SPDX-License-Identifier: MIT
// CIniSettings over the real profile service: mx.ini in a temporary XDG_CONFIG_HOME on Linux, in
// the Windows directory on Windows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "settings/ini_settings.h"
#include "under_wine.h"

namespace {

// Where the bare "mx.ini" lives: Linux, a temporary XDG_CONFIG_HOME; Windows, the Windows
// directory (under Wine the build tree's own prefix), as the real profile service puts it.
class SettingsTest : public ::testing::Test {
 protected:
#if defined(_WIN32)
  void SetUp() override {
    char dir[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryA(dir, MAX_PATH), 0u);
    m_configHome = dir;
    m_file = m_configHome + "\\mx.ini";
    Remove();
  }
  void TearDown() override { Remove(); }
  void Remove() {
    _chmod(m_file.c_str(), _S_IREAD | _S_IWRITE);
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
  }
  bool ProfileDirExists() const { return std::filesystem::exists(m_file); }
#else
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "mx-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_configHome = pattern;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_oldConfigHome = old;
    setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
    m_file = m_configHome + "/muxaphon/mx.ini";
  }
  void TearDown() override {
    if (m_oldConfigHome) setenv("XDG_CONFIG_HOME", m_oldConfigHome->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(m_configHome, ignored);
  }
  bool ProfileDirExists() const { return std::filesystem::exists(m_configHome + "/muxaphon"); }
#endif
  void Store(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(m_file).parent_path());
    std::ofstream(m_file, std::ios::binary) << text;
  }
  // The file's text. Windows writes its lines with CR LF where our Linux service writes LF; the
  // cases compare what the lines say.
  std::optional<std::string> Stored() const {
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string stored = text.str();
#if defined(_WIN32)
    std::erase(stored, '\r');
#endif
    return stored;
  }
  // Whether the file opens for writing all the same: under Wine the read-only attribute is the
  // file's mode, which root passes.
  bool FileStillWritable() const {
#if defined(_WIN32)
    HANDLE h = CreateFileA(m_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
#else
    return false;
#endif
  }
  void MakeReadOnly() {
#if defined(_WIN32)
    _chmod(m_file.c_str(), _S_IREAD);
#else
    chmod(m_file.c_str(), 0444);
#endif
  }

  std::string m_configHome;
  std::string m_file;
  std::optional<std::string> m_oldConfigHome;
  CIniSettings m_settings;
};

// Where Wine differs from Windows, the difference is named here, as Wine's own tests mark theirs:
// Wine rewrites the whole file from the sections it parsed, which drops blank lines; Windows and
// our Linux service change only the values written.
using mx::test::UnderWine;

struct ReadCase {
  const char* file;  // null: no file
  int card;
  int input;
};

TEST_F(SettingsTest, StoredTextReadsAsItsFirstThreeCharactersThroughAtoi) {
  const ReadCase cases[] = {
      {"[Karte]\nTyp=12\n", 12, 0},
      {"[Karte]\nTyp=1234\n", 123, 0},  // four or more digits: the first three
      {"[Karte]\nTyp=99999999999\n", 999, 0},
      {"[Karte]\nTyp=-123\n", -12, 0},  // minus sign and two digits
      {"[Karte]\nTyp=7x\n", 7, 0},
      {"[Karte]\nTyp=abc\n", 0, 0},
      {"[Karte]\nTyp=\n", 0, 0},
      {"[Quelle]\nInput=-1\n", 0, -1},
      {"[Quelle]\nInput=3\n[Karte]\nTyp=5\n", 5, 3},
      {"[karte]\ntyp = 5\n[QUELLE]\nINPUT=2\n", 5, 2},  // names as the profile service matches them
      {"[Karte]\nTyp=\"4\"\n", 4, 0},
      {"[Quelle]\nTyp=5\n[Karte]\nInput=2\n", 0, 0},  // keys of the other section do not count
      {"", 0, 0},
      {nullptr, 0, 0},
  };
  for (const ReadCase& c : cases) {
    std::filesystem::remove(m_file);
    if (c.file != nullptr) Store(c.file);
    const std::string what = c.file != nullptr ? c.file : "(no file)";
    EXPECT_EQ(m_settings.ReadCard(), c.card) << what;
    EXPECT_EQ(m_settings.ReadInput(), c.input) << what;
  }
}

// A missing file means the defaults; a file that is there but cannot be read does not.
TEST_F(SettingsTest, AFileThatIsThereButCannotBeReadIsToldFromAMissingOne) {
  EXPECT_TRUE(m_settings.IsFileReadable()) << "no file";
  Store("[Quelle]\nInput=2\n");
  EXPECT_TRUE(m_settings.IsFileReadable()) << "a file without the card's key";
  Store("[Karte]\nTyp=12345\n");
  EXPECT_TRUE(m_settings.IsFileReadable()) << "a value longer than what is read of it";
  std::filesystem::remove(m_file);
  std::filesystem::create_directory(m_file);
  EXPECT_FALSE(m_settings.IsFileReadable()) << "a directory of the file's name";
  EXPECT_EQ(m_settings.ReadCard(), 0);
  std::filesystem::remove(m_file);
#if !defined(_WIN32)
  // Another user's file of mode 0600, read by an ordinary user.
  Store("[Karte]\nTyp=5\n");
  chmod(m_file.c_str(), 0600);
  for (const std::string& dir : {m_configHome, m_configHome + "/muxaphon"}) chmod(dir.c_str(), 0755);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    CIniSettings settings;
    _exit(settings.IsFileReadable() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user's file of mode 0600";
#endif
}

TEST_F(SettingsTest, ConstructionTouchesNoFile) {
  CIniSettings* settings = new CIniSettings;
  delete settings;
  EXPECT_FALSE(ProfileDirExists());
}

TEST_F(SettingsTest, WritesInANewFileGiveKarteFirstThenQuelle) {
  EXPECT_TRUE(m_settings.WriteCard(5));
  EXPECT_TRUE(m_settings.WriteInput(2));
  EXPECT_EQ(Stored(), "[Karte]\nTyp=5\n[Quelle]\nInput=2\n");
  EXPECT_EQ(m_settings.ReadCard(), 5);
  EXPECT_EQ(m_settings.ReadInput(), 2);
}

TEST_F(SettingsTest, WritesStoreDecimalTextAndReplaceTheEarlierValue) {
  EXPECT_TRUE(m_settings.WriteCard(-1));
  EXPECT_EQ(Stored(), "[Karte]\nTyp=-1\n");
  EXPECT_EQ(m_settings.ReadCard(), -1);
  EXPECT_TRUE(m_settings.WriteInput(3));
  EXPECT_TRUE(m_settings.WriteCard(7));
  EXPECT_EQ(Stored(), "[Karte]\nTyp=7\n[Quelle]\nInput=3\n");
  EXPECT_TRUE(m_settings.WriteCard(INT_MIN));
  EXPECT_EQ(Stored(), "[Karte]\nTyp=-2147483648\n[Quelle]\nInput=3\n");
  EXPECT_EQ(m_settings.ReadCard(), -21);
  EXPECT_TRUE(m_settings.WriteCard(1234));
  EXPECT_EQ(m_settings.ReadCard(), 123) << "a value of four characters reads back cut to three";
}

TEST_F(SettingsTest, WritesKeepOtherKeysSectionsAndComments) {
  Store("; Muxaphon\n[Karte]\nTyp=1\nName=Hauppauge\n\n[Fenster]\nX=10\n\n[Quelle]\nInput=0\n");
  EXPECT_TRUE(m_settings.WriteCard(9));
  EXPECT_TRUE(m_settings.WriteInput(2));
  // Only the two values change; every other byte stays.
  if (UnderWine()) {
    EXPECT_EQ(Stored(), "; Muxaphon\n[Karte]\nTyp=9\nName=Hauppauge\n[Fenster]\nX=10\n[Quelle]\nInput=2\n")
        << "todo_wine: the blank lines are dropped";
  } else {
    EXPECT_EQ(Stored(), "; Muxaphon\n[Karte]\nTyp=9\nName=Hauppauge\n\n[Fenster]\nX=10\n\n[Quelle]\nInput=2\n");
  }
}

TEST_F(SettingsTest, WriteToAReadOnlyFileReportsFailureAndChangesNothing) {
  const std::string text = "[Karte]\nTyp=4\n";
  Store(text);
  MakeReadOnly();
  if (FileStillWritable()) GTEST_SKIP() << "the file system lets this process write a read-only file (root under Wine)";
  EXPECT_FALSE(m_settings.WriteCard(6));
  EXPECT_FALSE(m_settings.WriteInput(1));
  EXPECT_EQ(Stored(), text);
  EXPECT_EQ(m_settings.ReadCard(), 4);
}

}  // namespace
