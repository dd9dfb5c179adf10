// CIniSettings over the real profile service, with mx.ini in a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "settings/ini_settings.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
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
  void Store(const std::string& text) {
    std::filesystem::create_directories(m_configHome + "/muxaphon");
    std::ofstream(m_file, std::ios::binary) << text;
  }
  std::optional<std::string> Stored() const {
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string m_configHome;
  std::string m_file;
  std::optional<std::string> m_oldConfigHome;
  CIniSettings m_settings;
};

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

TEST_F(SettingsTest, ConstructionTouchesNoFile) {
  CIniSettings* settings = new CIniSettings;
  delete settings;
  EXPECT_FALSE(std::filesystem::exists(m_configHome + "/muxaphon"));
}

TEST_F(SettingsTest, WritesInANewFileGiveKarteFirstThenQuelle) {
  EXPECT_TRUE(m_settings.WriteCard(5));
  EXPECT_TRUE(m_settings.WriteInput(2));
  EXPECT_EQ(Stored(), "[Karte]\nTyp=5\n\n[Quelle]\nInput=2\n");
  EXPECT_EQ(m_settings.ReadCard(), 5);
  EXPECT_EQ(m_settings.ReadInput(), 2);
}

TEST_F(SettingsTest, WritesStoreDecimalTextAndReplaceTheEarlierValue) {
  EXPECT_TRUE(m_settings.WriteCard(-1));
  EXPECT_EQ(Stored(), "[Karte]\nTyp=-1\n");
  EXPECT_EQ(m_settings.ReadCard(), -1);
  EXPECT_TRUE(m_settings.WriteInput(3));
  EXPECT_TRUE(m_settings.WriteCard(7));
  EXPECT_EQ(Stored(), "[Karte]\nTyp=7\n\n[Quelle]\nInput=3\n");
  EXPECT_TRUE(m_settings.WriteCard(INT_MIN));
  EXPECT_EQ(Stored(), "[Karte]\nTyp=-2147483648\n\n[Quelle]\nInput=3\n");
  EXPECT_EQ(m_settings.ReadCard(), -21);
  EXPECT_TRUE(m_settings.WriteCard(1234));
  EXPECT_EQ(m_settings.ReadCard(), 123) << "a value of four characters reads back cut to three";
}

TEST_F(SettingsTest, WritesKeepOtherKeysSectionsAndComments) {
  Store("; Muxaphon\n[Karte]\nTyp=1\nName=Hauppauge\n\n[Fenster]\nX=10\n\n[Quelle]\nInput=0\n");
  EXPECT_TRUE(m_settings.WriteCard(9));
  EXPECT_TRUE(m_settings.WriteInput(2));
  // Only the two values change; every other byte stays.
  EXPECT_EQ(Stored(), "; Muxaphon\n[Karte]\nTyp=9\nName=Hauppauge\n\n[Fenster]\nX=10\n\n[Quelle]\nInput=2\n");
}

TEST_F(SettingsTest, WriteToAReadOnlyFileReportsFailureAndChangesNothing) {
  const std::string text = "[Karte]\nTyp=4\n";
  Store(text);
  chmod(m_file.c_str(), 0444);
  EXPECT_FALSE(m_settings.WriteCard(6));
  EXPECT_FALSE(m_settings.WriteInput(1));
  EXPECT_EQ(Stored(), text);
  EXPECT_EQ(m_settings.ReadCard(), 4);
}

}  // namespace
