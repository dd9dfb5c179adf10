// SPDX-License-Identifier: MIT
// The real program's dialog on X servers of the tests' own (Xvfb, no window manager): what it
// leaves on disk, how it draws on a colour-mapped screen, where the keyboard goes, what it does
// with a server that never answers, and what its first frame shows.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "map_watcher.h"
#include "running_program.h"
#include "vcard_fixture.h"
#include "x_input.h"
#include "x_session.h"

namespace fs = std::filesystem;

namespace mx::test {
namespace {

constexpr int kPatience = kXPatience;
const char* const kMainTitle = "^Muxaphon 3.5$";
const char* const kAboutTitle = "^Info .+ber Muxaphon$";
// FLTK's system-wide preferences, which a dialog run as root used to create and rewrite.
const fs::path kSystemPreferences = "/etc/fltk/fltk.org/fltk.prefs";

// Text rectangles of the main dialog in client pixels (dialog units at base units 6 x 13),
// a little inside the control: the update line (15,46 122x8) and the chip line (21,66 173x10).
constexpr PixelRect kUpdateLine{24, 76, 150, 11};
constexpr PixelRect kChipLine{40, 110, 240, 10};

// Every entry under a directory with its kind, size, mode and modification time; a change to
// any of them, or an entry more or less, shows as a difference.
using TreeState = std::map<std::string, std::tuple<int, std::uintmax_t, unsigned, long long>>;
TreeState StateOf(const fs::path& root) {
  TreeState state;
  std::error_code ec;
  if (!fs::exists(root, ec)) return state;
  auto record = [&](const fs::path& path) {
    const auto status = fs::symlink_status(path, ec);
    const auto size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
    const auto time = fs::last_write_time(path, ec).time_since_epoch().count();
    state[path.string()] = {static_cast<int>(status.type()), size, static_cast<unsigned>(status.permissions()),
                            static_cast<long long>(time)};
  };
  record(root);
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) record(entry.path());
  return state;
}

class DialogDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult r = RunProgram(MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", sysroot.string(), "878"}, {}, {});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    fs::create_directories(output);
    fs::create_directories(home);
    fs::create_directories(artefacts);
  }

  std::map<std::string, std::string> Environment(const std::string& display) const {
    return {{"MUXAPHON_SYSROOT", sysroot.string()},
            {"XDG_CONFIG_HOME", configHome.string()},
            {"HOME", home.string()},
            {"DISPLAY", display}};
  }
  // The dialog as a user starts it; with a file size limit of 0 bytes when LIMITED.
  std::unique_ptr<RunningProgram> Start(const std::string& display, bool limited = false) const {
    std::vector<std::string> argv = {MUXAPHON_BIN};
    std::string program = MUXAPHON_BIN;
    if (limited) {
      program = "/bin/sh";
      argv = {"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\"", MUXAPHON_BIN};
    }
    return std::make_unique<RunningProgram>(program, argv, Environment(display),
                                            std::vector<std::string>{"WAYLAND_DISPLAY"}, output);
  }

  // Mean and darkest grey level (0..255) of a rectangle of a screenshot.
  static std::pair<int, int> MeanAndDarkest(const fs::path& shot, const PixelRect& r) {
    const std::string geometry =
        std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
    const ToolResult result = RunTool({"convert", shot.string(), "-crop", geometry, "+repage", "-colorspace", "Gray",
                                       "-format", "%[fx:int(255*mean)] %[fx:int(255*minima)]", "info:"});
    std::istringstream in(result.output);
    int mean = -1, darkest = -1;
    in >> mean >> darkest;
    return {mean, darkest};
  }

  TempDir tmp;
  fs::path sysroot = tmp.path() / "sysroot";
  fs::path configHome = tmp.path() / "config";
  fs::path home = tmp.path() / "home";
  fs::path output = tmp.path() / "output";
  fs::path artefacts = MUXAPHON_ARTEFACT_DIR;
};

TEST_F(DialogDisplay, WritesNoFileAndCreatesNoHomeWithoutASettingsChange) {
  XvfbSession x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  setenv("DISPLAY", x.Display().c_str(), 1);  // for xdotool
  const struct {
    const char* name;
    bool homeExists;
    bool homeReadOnly;
    bool sizeLimited;
  } cases[] = {
      {"no HOME directory", false, false, false},
      {"read-only HOME", true, true, false},
      {"file size limit 0", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's runtime writes a file of its own at start (tsan.rodata in /tmp).
    if (c.sizeLimited) continue;
#endif
    fs::remove_all(home);
    if (c.homeExists) {
      fs::create_directories(home / ".config");
      WriteFileText(home / ".profile", "# the user's\n");
      if (c.homeReadOnly) fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const TreeState homeBefore = StateOf(home), configBefore = StateOf(configHome), cardBefore = StateOf(sysroot);
    const TreeState systemBefore = StateOf(kSystemPreferences);

    auto program = Start(x.Display(), c.sizeLimited);
    ASSERT_TRUE(program->started());
    const std::string main = FindWindow(kMainTitle);
    ASSERT_FALSE(main.empty()) << program->Stderr();
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);
    Keys({"Escape"});
    EXPECT_EQ(program->Wait(kPatience), 0) << "ended by a signal (SIGXFSZ?) or still running; " << program->Stderr();
    EXPECT_EQ(program->Stderr(), "");

    EXPECT_EQ(StateOf(home), homeBefore);
    EXPECT_EQ(fs::exists(home), c.homeExists);
    EXPECT_EQ(StateOf(configHome), configBefore);
    EXPECT_EQ(StateOf(sysroot), cardBefore);
    // Other programs may write FLTK's system file meanwhile; the dialog must not create it.
    if (systemBefore.empty()) {
      EXPECT_FALSE(fs::exists(kSystemPreferences));
    }
    if (fs::exists(home)) fs::permissions(home, fs::perms::owner_all);
  }
}

TEST_F(DialogDisplay, OnAnEightBitVisualLabelsShowTheirTextNotBlackBoxes) {
  XvfbSession x("800x600x8");
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  setenv("DISPLAY", x.Display().c_str(), 1);
  auto program = Start(x.Display());
  const std::string main = FindWindow(kMainTitle);
  ASSERT_FALSE(main.empty()) << program->Stderr();
  RunTool({"xdotool", "sleep", "0.5"});  // the first frame is drawn
  const fs::path shot = artefacts / "muxaphon_main_8bit.png";
  fs::remove(shot);
  ASSERT_EQ(RunTool({"import", "-window", main, shot.string()}).status, 0);
  for (const PixelRect& label : {kUpdateLine, kChipLine}) {
    SCOPED_TRACE(std::to_string(label.x) + "," + std::to_string(label.y));
    const auto [mean, darkest] = MeanAndDarkest(shot, label);
    EXPECT_GT(mean, 128) << "mostly the light ground, not a dark box";
    EXPECT_LT(darkest, 100) << "and dark text on it";
  }
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);
  Keys({"Escape"});
  EXPECT_EQ(program->Wait(kPatience), 0) << program->Stderr();
}

TEST_F(DialogDisplay, WithoutAWindowManagerTheAboutBoxTakesTheKeyboardAndGivesItBack) {
  XvfbSession x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  setenv("DISPLAY", x.Display().c_str(), 1);
  auto program = Start(x.Display());
  const std::string main = FindWindow(kMainTitle);
  ASSERT_FALSE(main.empty()) << program->Stderr();
  EXPECT_TRUE(WaitUntil([&] { return TrimLineEnd(RunTool({"xdotool", "getwindowfocus"}).output) == main; }, kPatience))
      << "the dialog takes the focus itself";
  // The system menu's popup: Minimieren, Schließen, then the About entry.
  Keys({"shift+F10", "Down", "Down", "Down", "Return"});
  const std::string about = FindWindow(kAboutTitle);
  ASSERT_FALSE(about.empty()) << program->Stderr();
  EXPECT_TRUE(WaitUntil([&] { return TrimLineEnd(RunTool({"xdotool", "getwindowfocus"}).output) == about; }, kPatience));
  Keys({"Escape"});  // no click, no focus from the test: the box has the keyboard
  EXPECT_TRUE(WaitUntil([] { return WindowGone(kAboutTitle); }, kPatience));
  EXPECT_TRUE(program->Running());
  EXPECT_TRUE(WaitUntil([&] { return TrimLineEnd(RunTool({"xdotool", "getwindowfocus"}).output) == main; }, kPatience));
  Keys({"Escape"});  // back on the main dialog
  EXPECT_EQ(program->Wait(kPatience), 0) << program->Stderr();
}

// A TCP port on the loopback interface that takes connections and never says a word: the
// kernel completes the connection from the listen queue, nobody accepts or answers it.
class SilentDisplay {
 public:
  SilentDisplay() {
    for (int number = 90; number < 190 && display_.empty(); ++number) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(6000 + number));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 4) == 0) {
        display_ = "127.0.0.1:" + std::to_string(number);
      } else {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~SilentDisplay() {
    if (fd_ >= 0) close(fd_);
  }
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;
  const std::string& Display() const { return display_; }

 private:
  int fd_ = -1;
  std::string display_;
};

TEST_F(DialogDisplay, ADisplayThatNeverAnswersEndsTheDialogModeWithExitTwoAndOneLine) {
  SilentDisplay silent;
  ASSERT_FALSE(silent.Display().empty()) << "no free loopback port for a display";
  std::map<std::string, std::string> env = Environment(silent.Display());
#if defined(__SANITIZE_THREAD__)
  // The abandoned connection thread and libXau's exit handler (see the file).
  env["TSAN_OPTIONS"] = "suppressions=" MUXAPHON_TSAN_SUPPRESSIONS;
#endif
  // Bounded from outside as well, so that a hang fails the test (status 124) instead of stalling it.
  const ProcessResult r = RunProgram("/usr/bin/timeout", {"timeout", std::to_string(kPatience), MUXAPHON_BIN}, env,
                                     {"WAYLAND_DISPLAY"});
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "muxaphon: cannot open display: " + silent.Display() +
                       ": the X server did not answer within 5 seconds\n");
  EXPECT_FALSE(fs::exists(configHome));
}

// FLTK's ground grey (0xC0C0C0) appears once the program has drawn; before that the window
// shows whatever the server left there.
bool IsGround(int grey) { return grey >= 188 && grey <= 196; }

bool ShowsText(const std::vector<int>& grey) {
  return std::any_of(grey.begin(), grey.end(), IsGround) &&
         std::any_of(grey.begin(), grey.end(), [](int g) { return g < 100; });
}

std::string ProcessMaps(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(DialogDisplay, FontsAreLoadedBeforeTheWindowIsMappedAndTheFirstFrameShowsText) {
  XvfbSession x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  MapWatcher watcher(x.Display());
  ASSERT_TRUE(watcher.connected());
  auto program = Start(x.Display());
  const unsigned long window = watcher.WaitForMap("Muxaphon 3.5", kPatience);
  ASSERT_NE(window, 0u) << program->Stderr();
  // The font's file is mapped into the program once FreeType has opened it; at the moment the
  // window appears it must be there already.
  EXPECT_NE(ProcessMaps(program->Pid()).find("DejaVuSans"), std::string::npos)
      << "the window was mapped before its font was loaded";

  // Until the program draws, the window shows what the server put there; the first frame it
  // draws (the dialog's ground appears) already holds the texts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
  bool drawn = false;
  while (!drawn && std::chrono::steady_clock::now() < deadline) {
    const std::vector<int> update = watcher.Pixels(window, kUpdateLine);
    const std::vector<int> chip = watcher.Pixels(window, kChipLine);
    drawn = std::any_of(update.begin(), update.end(), IsGround);
    if (drawn) {
      EXPECT_TRUE(ShowsText(update)) << "a frame without the update line";
      EXPECT_TRUE(ShowsText(chip)) << "a frame without the chip line";
    }
  }
  EXPECT_TRUE(drawn) << "the dialog never drew";
  setenv("DISPLAY", x.Display().c_str(), 1);
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)}).status, 0);
  Keys({"Escape"});
  EXPECT_EQ(program->Wait(kPatience), 0) << program->Stderr();
}

}  // namespace
}  // namespace mx::test
