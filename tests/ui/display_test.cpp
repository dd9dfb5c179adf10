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

#include "dpi_fonts.h"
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
// The 96-dpi screenshots as they were before the dialogs followed the desktop's resolution.
const fs::path kReferences = fs::path(MUXAPHON_SOURCE_DIR) / "tests" / "ui" / "reference";

bool IsGround(int grey);

// A control's text area at a resolution: its rectangle, a little inside, where the text lies.
PixelRect TextArea(const TemplateControl& c, const DpiFont& font) {
  return PixelRect{PixelsX(c.x, font) + font.baseX, PixelsY(c.y, font) + font.baseY / 4,
                   PixelsX(c.cx, font) - 2 * font.baseX, PixelsY(c.cy, font) - font.baseY / 2};
}

// A screenshot's grey levels (0..255), read once; outside the picture reads as white.
struct GreyShot {
  int width = 0, height = 0;
  std::string pixels;
  int operator()(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return static_cast<unsigned char>(
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
  }
};
GreyShot ReadGrey(const fs::path& shot) {
  GreyShot grey;
  std::istringstream size(RunTool({"identify", "-format", "%w %h", shot.string()}).output);
  size >> grey.width >> grey.height;
  grey.pixels = RunTool({"convert", shot.string(), "-colorspace", "Gray", "-depth", "8", "gray:-"}).output;
  if (grey.pixels.size() != static_cast<size_t>(grey.width) * static_cast<size_t>(grey.height)) grey = {};
  return grey;
}

// How wide the Linux layer draws a combo box's drop-down button: the pixels that are not the
// list field's white, leftwards from inside the box's right frame, on the field's first row.
int ComboButtonWidth(const GreyShot& grey, int right, int top) {
  constexpr int kFrame = 2;  // the box's sunken frame
  int width = 0;
  while (width < right && grey(right - kFrame - 1 - width, top + kFrame) != 255) ++width;
  return width;
}

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};
// A window's place and size on the screen, as xdotool reads them.
Geometry GeometryOf(const std::string& window) {
  const ToolResult r = RunTool({"xdotool", "getwindowgeometry", "--shell", window});
  Geometry g;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// Pixels in which two pictures differ, as ImageMagick counts them; -1 when they cannot be compared.
long DifferingPixels(const fs::path& a, const fs::path& b) {
  // compare writes its count on stderr: through a shell that puts it on stdout.
  const ToolResult r = RunTool({"sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", a.string(), b.string()});
  char* end = nullptr;
  const long count = std::strtol(r.output.c_str(), &end, 10);
  return end == r.output.c_str() ? -1 : count;
}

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

// The desktop's resolution comes from Xft.dpi in the root window's resources, as desktops set it
// for their scaling; the dialogs' font, base units, controls and pictures follow it. Without the
// resource, or at 96 dpi, every pixel is as it was before the dialogs followed it.
TEST_F(DialogDisplay, FollowsTheDesktopsResolutionFromXftDpi) {
  const struct {
    const char* name;
    std::string resources;
    std::string screen;
    int dpi;                // the resolution the dialogs are laid out for
    const char* artefact;   // screenshots: muxaphon_main_NAME.png, muxaphon_about_NAME.png
    const char* reference;  // the 96-dpi screenshots before, which the run must match pixel for pixel
  } cases[] = {
      {"no resources", "", "1024x768x24", 96, "no_resources", "96dpi"},
      {"Xft.dpi 96", "Xft.dpi:\t96\n", "1024x768x24", 96, "96dpi", "96dpi"},
      {"resources without Xft.dpi", "Xcursor.size:\t48\n", "1024x768x24", 96, "no_xft_dpi", "96dpi"},
      {"Xft.dpi that is no number", "Xft.dpi:\tlarge\n", "1024x768x24", 96, "bad_xft_dpi", "96dpi"},
      {"Xft.dpi beyond any screen", "Xft.dpi:\t5000\n", "1024x768x24", 96, "huge_xft_dpi", "96dpi"},
      {"Xft.dpi 120 among other resources", "Xcursor.size:\t30\nXft.dpi:\t120\n", "1600x1200x24", 120, "120dpi",
       nullptr},
      {"Xft.dpi 144", "Xft.dpi: 144\n", "1600x1200x24", 144, "144dpi", nullptr},
      {"Xft.dpi 143.7, as a desktop's fractional scaling gives it", "Xft.dpi:\t143.7\n", "1600x1200x24", 144,
       "144dpi_fraction", nullptr},
      {"Xft.dpi 192", "Xft.dpi:\t192\n", "1920x1200x24", 192, "192dpi", nullptr},
      {"Xft.dpi 192 on an 8-bit visual", "Xft.dpi:\t192\n", "1920x1200x8", 192, "192dpi_8bit", nullptr},
      {"8-bit visual without resources", "", "1024x768x8", 96, "96dpi_8bit", "96dpi_8bit"},
  };
  const DpiFont& at96 = *FontForDpi(96);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DpiFont* font = FontForDpi(c.dpi);
    ASSERT_NE(font, nullptr);
    XvfbSession x(c.screen, c.resources);
    ASSERT_FALSE(x.Display().empty())
        << "Xvfb did not start, or xprop could not set its resources (packages xvfb, x11-utils)";
    setenv("DISPLAY", x.Display().c_str(), 1);
    auto program = Start(x.Display());
    const std::string main = FindWindow(kMainTitle);
    ASSERT_FALSE(main.empty()) << program->Stderr();
    RunTool({"xdotool", "sleep", "0.5"});  // the first frame is drawn

    // The client area is the template's 215 x 164 units at the font's base units, whole on the
    // screen. Where the letters' average width can be a whole multiple of 6 px (144 and 192 dpi)
    // the dialog is as much wider as the resolution is higher; the font's lines (13 px at 10 px,
    // 24 at 20) make it 1.84 times as high at 192 dpi, as Wine's own dialog font does.
    const Geometry g = GeometryOf(main);
    EXPECT_EQ(g.width, PixelsX(kMainCx, *font));
    EXPECT_EQ(g.height, PixelsY(kMainCy, *font));
    if (c.dpi % 48 == 0) {
      EXPECT_NEAR(static_cast<double>(g.width) / PixelsX(kMainCx, at96), c.dpi / 96.0, 0.03 * c.dpi / 96.0);
    }
    const int screenWidth = std::stoi(c.screen), screenHeight = std::stoi(c.screen.substr(c.screen.find('x') + 1));
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, screenWidth);
    EXPECT_LE(g.y + g.height, screenHeight);

    const fs::path shot = artefacts / (std::string("muxaphon_main_") + c.artefact + ".png");
    fs::remove(shot);
    ASSERT_EQ(RunTool({"import", "-window", main, shot.string()}).status, 0);
    // Both text lines are drawn: mostly the light ground, with dark text on it.
    for (const TemplateControl* line : {&kUpdateLineUnits, &kChipLineUnits}) {
      const auto [mean, darkest] = MeanAndDarkest(shot, TextArea(*line, *font));
      EXPECT_GT(mean, 128) << "a text line is a dark box";
      EXPECT_LT(darkest, 100) << "a text line without text";
    }
    // The chip line's sunken frame starts where its units put it: dark edge, ground outside.
    const int chipLeft = PixelsX(kChipLineUnits.x, *font), chipTop = PixelsY(kChipLineUnits.y, *font);
    EXPECT_LT(MeanAndDarkest(shot, {chipLeft, chipTop, 1, 1}).first, 128);
    EXPECT_TRUE(IsGround(MeanAndDarkest(shot, {chipLeft - 1, chipTop - 1, 1, 1}).first));
    // The banner (283 x 59 pixels, black ground) grows with the resolution: its bottom-right
    // corner lies where the scaled picture ends, the dialog's ground right beyond it.
    const TemplateControl& banner = kMainControls[2];
    const int bannerRight = PixelsX(banner.x, *font) + UnitsToPixels(283, c.dpi, 96);
    const int bannerBottom = PixelsY(banner.y, *font) + UnitsToPixels(59, c.dpi, 96);
    EXPECT_LT(MeanAndDarkest(shot, {bannerRight - 2, bannerBottom - 2, 1, 1}).first, 40);
    // Its first and last columns are where its control's are, as Wine draws it: FLTK used to
    // inset it by 3 px, which cut off its last columns.
    const int bannerLeft = PixelsX(banner.x, *font), bannerTop = PixelsY(banner.y, *font);
    EXPECT_LT(MeanAndDarkest(shot, {bannerLeft, bannerTop, 1, bannerBottom - bannerTop}).first, 40);
    EXPECT_LT(MeanAndDarkest(shot, {bannerRight - 1, bannerTop, 1, bannerBottom - bannerTop}).first, 40);
    EXPECT_TRUE(IsGround(MeanAndDarkest(shot, {bannerLeft - 1, bannerTop, 1, 1}).first));
    EXPECT_TRUE(IsGround(MeanAndDarkest(shot, {bannerRight + 1, bannerBottom + 1, 1, 1}).first));
    EXPECT_TRUE(IsGround(MeanAndDarkest(shot, {bannerRight - 2, bannerBottom + 1, 1, 1}).first));
    // As Wine draws the same template at the resolution: the combo boxes' drop-down button, and
    // where each push button's text ends, counted from "Mute"'s (whose button is 3 px taller at
    // 192 dpi, sharing its neighbours' bottom).
    if (const WineLook* wine = WineLookForDpi(c.dpi)) {
      const GreyShot grey = ReadGrey(shot);
      ASSERT_GT(grey.width, 0) << "cannot read " << shot;
      for (int index : kComboIndices) {
        const TemplateControl& combo = kMainControls[index];
        EXPECT_EQ(ComboButtonWidth(grey, PixelsX(combo.x, *font) + PixelsX(combo.cx, *font), PixelsY(combo.y, *font)),
                  wine->comboButtonWidth)
            << "combo box " << index;
      }
      if (wine->textsCompared) {
        auto textBottom = [&](int index) {
          const TemplateControl& b = kMainControls[index];
          const int left = PixelsX(b.x, *font), top = PixelsY(b.y, *font);
          return TextBottomRow(grey, left, top, left + PixelsX(b.cx, *font), top + PixelsY(b.cy, *font));
        };
        const int mute = textBottom(kMuteIndex);
        ASSERT_GE(mute, 0) << "no text on Mute";
        EXPECT_EQ(textBottom(kSoundOnIndex) - mute, wine->soundOnTextBelowMute);
        EXPECT_EQ(textBottom(kExitIndex) - mute, wine->exitTextBelowMute);
      }
    }
    if (c.reference != nullptr) {
      EXPECT_EQ(DifferingPixels(shot, kReferences / (std::string("main_") + c.reference + ".png")), 0);
    }

    // The About box, from the system menu's popup, follows as well.
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);
    Keys({"shift+F10", "Down", "Down", "Down", "Return"});
    const std::string about = FindWindow(kAboutTitle);
    ASSERT_FALSE(about.empty()) << program->Stderr();
    RunTool({"xdotool", "sleep", "0.3"});
    const Geometry a = GeometryOf(about);
    EXPECT_EQ(a.width, PixelsX(kAboutCx, *font));
    EXPECT_EQ(a.height, PixelsY(kAboutCy, *font));
    const fs::path aboutShot = artefacts / (std::string("muxaphon_about_") + c.artefact + ".png");
    fs::remove(aboutShot);
    EXPECT_EQ(RunTool({"import", "-window", about, aboutShot.string()}).status, 0);
    if (c.reference != nullptr && c.screen.ends_with("x24")) {
      EXPECT_EQ(DifferingPixels(aboutShot, kReferences / "about_96dpi.png"), 0);
    }
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", about}).status, 0);
    Keys({"Escape"});
    EXPECT_TRUE(WaitUntil([] { return WindowGone(kAboutTitle); }, kPatience));
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);
    Keys({"Escape"});
    EXPECT_EQ(program->Wait(kPatience), 0) << program->Stderr();
    EXPECT_EQ(program->Stderr(), "");
  }
}

TEST_F(DialogDisplay, WithoutAWindowManagerTheAboutBoxTakesTheKeyboardAndGivesItBack) {
  XvfbSession x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  setenv("DISPLAY", x.Display().c_str(), 1);
  auto program = Start(x.Display());
  const std::string main = FindWindow(kMainTitle);
  ASSERT_FALSE(main.empty()) << program->Stderr();
  EXPECT_TRUE(WaitUntil(
      [&] {
        return TrimLineEnd(RunTool({"xdotool", "getwindowfocus"}).output) == main;
      },
      kPatience))
      << "the dialog takes the focus itself";
  // The system menu's popup: Minimieren, Schließen, then the About entry.
  Keys({"shift+F10", "Down", "Down", "Down", "Return"});
  const std::string about = FindWindow(kAboutTitle);
  ASSERT_FALSE(about.empty()) << program->Stderr();
  EXPECT_TRUE(WaitUntil(
      [&] {
        return TrimLineEnd(RunTool({"xdotool", "getwindowfocus"}).output) == about;
      },
      kPatience));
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
  const ProcessResult r =
      RunProgram("/usr/bin/timeout", {"timeout", std::to_string(kPatience), MUXAPHON_BIN}, env, {"WAYLAND_DISPLAY"});
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "muxaphon: cannot open display: " + silent.Display() + ": the X server did not answer within 5 seconds\n");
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
