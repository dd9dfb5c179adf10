// SPDX-License-Identifier: MIT
// The dialog mode end to end: the real muxaphon on its own X server (Xvfb), a virtual card made
// by muxaphon-vcard, settings in a temporary XDG_CONFIG_HOME, driven from the keyboard by
// xdotool. Screenshots of the main dialog and the About box land in artefacts/ of the build tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "card_regs.h"
#include "running_program.h"
#include "vcard_fixture.h"
#include "x_input.h"
#include "x_session.h"

namespace fs = std::filesystem;

namespace mx::test {
namespace {

constexpr int kPatience = kXPatience;

class DialogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult r = RunProgram(MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", sysroot.string(), "878"}, {}, {});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    fs::create_directories(artefacts);
  }

  std::map<std::string, std::string> Environment(const std::string& display) const {
    std::map<std::string, std::string> env = {{"MUXAPHON_SYSROOT", sysroot.string()},
                                              {"XDG_CONFIG_HOME", configHome.string()},
                                              {"HOME", (tmp.path() / "home").string()}};
    if (!display.empty()) env["DISPLAY"] = display;
    return env;
  }

  Regs ReadRegs() const { return RegsOf(cards, 0); }
  void ClearRegs() const { cards.SetRegs(0, 0, 0, 0); }
  std::optional<std::string> Settings() const { return ReadFileText(settingsFile); }
  bool SettingsAre(const std::string& typ, const std::string& input) const {
    const auto text = Settings();
    return text && text->find("Typ=" + typ + "\n") != std::string::npos &&
           text->find("Input=" + input + "\n") != std::string::npos && text->find("[Karte]") < text->find("[Quelle]");
  }

  void Screenshot(const std::string& window, const std::string& name) const {
    const fs::path shot = artefacts / name;
    fs::remove(shot);
    EXPECT_EQ(RunTool({"import", "-window", window, shot.string()}).status, 0);
    EXPECT_TRUE(fs::exists(shot)) << shot;
  }
  // The darkest grey level (0..255) inside a rectangle of a screenshot.
  int Darkest(const std::string& name, int x, int y, int w, int h) const {
    const std::string geometry =
        std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    const ToolResult r = RunTool({"convert", (artefacts / name).string(), "-crop", geometry, "+repage", "-colorspace",
                                  "Gray", "-format", "%[fx:int(255*minima)]", "info:"});
    return r.output.empty() ? -1 : std::stoi(r.output);
  }

  TempDir tmp;
  fs::path sysroot = tmp.path() / "sysroot";
  fs::path configHome = tmp.path() / "config";
  fs::path settingsFile = configHome / "muxaphon" / "mx.ini";
  VirtualCards cards{sysroot};
  fs::path artefacts = MUXAPHON_ARTEFACT_DIR;
};

TEST_F(DialogRun, StoresSwitchesMutesShowsTheAboutBoxAndEndsOnEscape) {
  XvfbSession x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  ClearRegs();
  RunningProgram program(MUXAPHON_BIN, {MUXAPHON_BIN}, Environment(x.Display()), {"WAYLAND_DISPLAY"}, tmp.path());
  ASSERT_TRUE(program.started());
  setenv("DISPLAY", x.Display().c_str(), 1);  // for xdotool and import

  const std::string main = FindWindow("^Muxaphon 3.5$");
  ASSERT_FALSE(main.empty()) << program.Stderr();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);

  // No settings yet: "Hauppauge BT848" and "Tuner" are selected, and Enter is "Sound On".
  Keys({"Return"});
  EXPECT_TRUE(WaitUntil([&] { return SettingsAre("0", "0"); }, kPatience)) << Settings().value_or("(no file)");
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ReadRegs() == Regs{0x40, 0xB8, 0x6F};
      },
      kPatience))
      << ::testing::PrintToString(ReadRegs());

  // To the card list, two models down ("Miro PCTV"); to the source list, "Video1"; Enter.
  ClearRegs();
  Keys({"Tab", "Tab", "Down", "Down", "Tab", "Down", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return SettingsAre("2", "1"); }, kPatience)) << Settings().value_or("(no file)");
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ReadRegs() == Regs{0x60, 0x0, 0xF};
      },
      kPatience))
      << ::testing::PrintToString(ReadRegs());
  Screenshot(main, "muxaphon_main.png");
  // The chip line (21,66 173x10 units; inside its sunken frame) holds dark text.
  EXPECT_LT(Darkest("muxaphon_main.png", 40, 110, 240, 10), 80);

  // On to "Mute", Enter presses it: the mute pattern of "Miro PCTV", the file unchanged.
  ClearRegs();
  const auto stored = Settings();
  Keys({"Tab", "Return"});
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ReadRegs() == Regs{0x0, 0x8, 0x0};
      },
      kPatience))
      << ::testing::PrintToString(ReadRegs());
  EXPECT_EQ(Settings(), stored);

  // The system menu's popup: Minimieren, Schließen, then the About entry.
  Keys({"shift+F10", "Down", "Down", "Down", "Return"});
  const std::string about = FindWindow("^Info .+ber Muxaphon$");
  ASSERT_FALSE(about.empty()) << program.Stderr();
  Screenshot(about, "muxaphon_about.png");
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", about}).status, 0);
  Keys({"Return"});  // OK
  EXPECT_TRUE(WaitUntil([] { return WindowGone("^Info .+ber Muxaphon$"); }, kPatience));
  EXPECT_TRUE(program.Running());

  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}).status, 0);
  Keys({"Escape"});
  EXPECT_EQ(program.Wait(kPatience), 0) << program.Stderr();
  EXPECT_EQ(program.Stderr(), "");
  EXPECT_EQ(Settings(), stored);
}

TEST_F(DialogRun, WithoutADisplayTheDialogModeExitsTwoWithOneLine) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{MUXAPHON_BIN}, std::vector<std::string>{MUXAPHON_BIN, "x1"}}) {
    const ProcessResult r = RunProgram(MUXAPHON_BIN, argv, Environment(""), {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "muxaphon: cannot open display: DISPLAY is not set\n");
  }
  EXPECT_FALSE(fs::exists(settingsFile));  // the dialog never ran
}

// A machine at its limits: no thread can be made to open the display (an ordinary user at
// --nproc=1, or an address space too small for a thread's stack), or fontconfig knows no font.
// The run ends as one without a display does, with status 2 and one line: no SIGABRT, and not
// FLTK's status 1, which says no card could be opened.
TEST_F(DialogRun, NoThreadOrNoFontEndsTheDialogModeWithExitTwoAndOneLine) {
  XvfbSession x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  const std::string display = x.Display();
  const fs::path noFonts = tmp.path() / "no-fonts.conf";
  WriteFileText(noFonts, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const std::string noThread = "muxaphon: cannot open display: " + display +
                               ": no thread could be started to open it: Resource temporarily unavailable\n";
  // The address sanitizer's leak check at exit needs a thread of its own, which --nproc=1 does not give.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string noLeakCheck = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    std::string err;
  };
  const Case cases[] = {
    {"--nproc=1",
     {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/prlimit", "--nproc=1",
      MUXAPHON_BIN},
     {{"ASAN_OPTIONS", noLeakCheck}},
     noThread},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // they reserve more than that to start
    {"--as=16 MiB", {"/usr/bin/prlimit", "--as=16777216", MUXAPHON_BIN}, {}, noThread},
#endif
    {"an empty font configuration",
     {MUXAPHON_BIN},
     {{"FONTCONFIG_FILE", noFonts.string()}},
     "muxaphon: cannot show the dialog: fontconfig finds no font (its configuration: " + noFonts.string() + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> env = Environment(display);
    for (const auto& [name, value] : c.env) env[name] = value;
    const ProcessResult r = RunProgram(c.argv[0], c.argv, env, {"WAYLAND_DISPLAY"});
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(fs::exists(settingsFile));
}

// The X connection breaks under the open dialog: the server ends, or it closes the program's
// connection (xkill). The run ends as one without a display does, with status 2 and one line (not
// Xlib's status 1, which says no card could be opened), and the card is free for the next run.
TEST_F(DialogRun, ABrokenDisplayConnectionEndsTheDialogModeWithExitTwoAndOneLine) {
  const struct {
    const char* name;
    bool serverEnds;
  } cases[] = {{"the X server ends", true}, {"the X server closes the connection", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XvfbSession x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
    const std::string display = x.Display();
    RunningProgram program(MUXAPHON_BIN, {MUXAPHON_BIN}, Environment(display), {"WAYLAND_DISPLAY"}, tmp.path());
    ASSERT_TRUE(program.started());
    setenv("DISPLAY", display.c_str(), 1);
    const std::string main = FindWindow("^Muxaphon 3.5$");
    ASSERT_FALSE(main.empty()) << program.Stderr();
    if (c.serverEnds) {
      x.Stop();
    } else {
      EXPECT_EQ(RunTool({"xkill", "-id", main}).status, 0) << "package x11-utils";
    }
    EXPECT_EQ(program.Wait(kPatience), 2) << program.Stderr();
    EXPECT_EQ(program.Stderr(), "muxaphon: lost the connection to display " + display + ": the X server closed it\n");
    EXPECT_FALSE(fs::exists(settingsFile));

    // The card was freed with the process: the next run has it and switches it.
    ClearRegs();
    const ProcessResult next = RunProgram(MUXAPHON_BIN, {MUXAPHON_BIN, "1"}, Environment(""), {"DISPLAY"});
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    EXPECT_EQ(ReadRegs(), (Regs{0x40, 0xB8, 0x6F}));
  }
}

// The program links the window side, but only the dialog loads the window system's module.
TEST_F(DialogRun, BatchModesLoadNoWindowSystem) {
  for (const char* mode : {"0", "1"}) {
    std::map<std::string, std::string> env = Environment(":0");
    env["LD_DEBUG"] = "libs";
    const ProcessResult r = RunProgram(MUXAPHON_BIN, {MUXAPHON_BIN, mode}, env, {"WAYLAND_DISPLAY"});
    EXPECT_EQ(r.exitStatus, 0) << mode;
    EXPECT_NE(r.err.find("calling init"), std::string::npos) << "the loader reported nothing";
    for (const char* library : {"muxaphon-fltk", "libfltk", "libX11"}) {
      EXPECT_EQ(r.err.find(library), std::string::npos) << mode << " loaded " << library;
    }
  }
}

}  // namespace
}  // namespace mx::test
