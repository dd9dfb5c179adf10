// SPDX-License-Identifier: MIT
#include "wine_run.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "bounded_run.h"
#include "x_session.h"

namespace mx::test {
namespace fs = std::filesystem;

// Puts the programs under test, and the tools that look at them, on one card tree, and turns what
// comes back into values a test can compare. SetUp exports DISPLAY before anything draws, and
// CreateCards has to build the tree before a run can find a card. Batch runs return once the
// program has ended or its time is up, while the dialog starters return a live process whose
// window FindWindowOf then waits for. Settings pass through a profile file in the Wine prefix,
// outside the test's temporary directory.
std::string WindowsPathOf(const fs::path& path) {
  std::string windows = "Z:" + fs::absolute(path).lexically_normal().string();
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

std::string ShortWindowsPathOf(const fs::path& path) {
  // The prefix is passed explicitly, so winepath works in the one WinePrefix() picks even when the
  // variable is unset here.
  const ToolResult r = RunTool({"env", "MUXAPHON_WINEPREFIX=" + WinePrefix().string(), MUXAPHON_WINE_RUN, "winepath",
                                "-s", WindowsPathOf(path)});
  // Callers must check for "": stored in sysrootName it would select the ordinary long path again.
  return r.status == 0 ? TrimLineEnd(r.output) : std::string();
}

fs::path WinePrefix() {
  if (const char* prefix = std::getenv("MUXAPHON_WINEPREFIX"); prefix != nullptr && *prefix != '\0') return prefix;
  // Two steps up from the program: /b/bin/muxaphon.exe gives /b/wineprefix.
  return fs::path(MUXAPHON_WINE_EXE).parent_path().parent_path() / "wineprefix";
}

std::string TestDisplay() {
  if (const char* file = std::getenv("MUXAPHON_DISPLAY_FILE"); file != nullptr && *file != '\0') {
    // A named file that is missing or empty yields "" and starts no server of its own, so SetUp
    // fails the test. A file holding 99 gives ":99".
    const std::string number = TrimLineEnd(ReadFileText(file).value_or(""));
    return number.empty() ? "" : ":" + number;
  }
  // Run on its own, the program brings its X server; it stops when the program ends.
  static const XvfbSession own;
  return own.Display();
}

void WineRun::SetUp() {
  const std::string display = TestDisplay();
  ASSERT_FALSE(display.empty()) << "no X server for the Windows programs: run the tests through "
                                   "`ctest --preset win32`, or install the package xvfb";
  setenv("DISPLAY", display.c_str(), 1);  // for xdotool, import and the dialogs
  // The profile outlives a test's temporary directory, so one left by an aborted run would
  // otherwise supply settings to a test that expects none.
  fs::remove(ProfileFile());
  fs::create_directories(artefacts);
}

void WineRun::TearDown() {
  std::error_code ignored;
  fs::remove(ProfileFile(), ignored);
}

void WineRun::CreateCards(const std::vector<std::string>& chips) {
  std::vector<std::string> argv = {MUXAPHON_VCARD, "create", sysroot.string()};
  argv.insert(argv.end(), chips.begin(), chips.end());
  const ProcessResult r = RunProgram(MUXAPHON_VCARD, argv, {}, {});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
}

void WineRun::StoreSettings(const std::string& typ, const std::string& input, const std::string& lineEnd) const {
  WriteFileText(ProfileFile(),
                "[Karte]" + lineEnd + "Typ=" + typ + lineEnd + "[Quelle]" + lineEnd + "Input=" + input + lineEnd);
}

fs::path WineRun::NewScratch() {
  // The counter makes run-1, run-2 and so on, so a dialog left running and the batch runs beside
  // it get separate directories.
  const fs::path dir = tmp.path() / ("run-" + std::to_string(++scratches_));
  fs::create_directories(dir);
  return dir;
}

std::map<std::string, std::string> WineRun::WineEnvironment() const {
  return {{"MUXAPHON_SYSROOT", sysrootName.empty() ? WindowsPathOf(sysroot) : sysrootName}};
}

std::map<std::string, std::string> WineRun::LinuxEnvironment() const {
  // Both configuration paths lie inside the temporary directory, which keeps the Linux program
  // away from the real user's home.
  return {{"MUXAPHON_SYSROOT", sysroot.string()},
          {"XDG_CONFIG_HOME", linuxConfigHome.string()},
          {"HOME", (tmp.path() / "home").string()}};
}

ProcessResult WineRun::RunExe(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {MUXAPHON_WINE_RUN, MUXAPHON_WINE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunBounded(MUXAPHON_WINE_RUN, argv, WineEnvironment(), NewScratch(), std::chrono::seconds(kWinePatience));
}

ProcessResult WineRun::RunLinux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {MUXAPHON_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunBounded(MUXAPHON_BIN, argv, LinuxEnvironment(), NewScratch(), std::chrono::seconds(kWinePatience));
}

std::unique_ptr<RunningProgram> WineRun::StartExe() {
  return std::make_unique<RunningProgram>(MUXAPHON_WINE_RUN,
                                          std::vector<std::string>{MUXAPHON_WINE_RUN, MUXAPHON_WINE_EXE},
                                          WineEnvironment(), std::vector<std::string>{"WAYLAND_DISPLAY"}, NewScratch());
}

std::unique_ptr<RunningProgram> WineRun::StartLinux() {
  return std::make_unique<RunningProgram>(MUXAPHON_BIN, std::vector<std::string>{MUXAPHON_BIN}, LinuxEnvironment(),
                                          std::vector<std::string>{"WAYLAND_DISPLAY"}, NewScratch());
}

std::string WineRun::FindWindowOf(const std::string& name, pid_t pid) {
  // With --sync xdotool waits until a window matches, so timeout is what bounds the search. --all
  // demands that name and process both match; by default either would do.
  std::vector<std::string> args = {
      "timeout", std::to_string(kWinePatience), "xdotool", "search", "--sync", "--all", "--onlyvisible"};
  if (pid != 0) args.insert(args.end(), {"--pid", std::to_string(pid)});
  args.insert(args.end(), {"--name", name});
  // Matches come one per line and the first is taken; a search that timed out printed nothing and
  // gives "".
  const std::string found = RunTool(args).output;
  return TrimLineEnd(found.substr(0, found.find('\n')));
}

std::optional<ControlView> WineRun::Probe(const std::string& title, int id) {
  const ToolResult r = RunTool(
      {"timeout", std::to_string(kWinePatience), MUXAPHON_WINE_RUN, MUXAPHON_WINE_PROBE, title, std::to_string(id)});
  // Covers the probe's own failures as well as timeout ending a probe that hung.
  if (r.status != 0) return std::nullopt;
  // The probe's console writes Windows' line ends.
  std::string output = r.output;
  // Left in, the carriage return would end view.text and break comparisons with the expected text.
  std::erase(output, '\r');
  std::istringstream lines(output);
  ControlView view;
  std::string rect, selection;
  if (!std::getline(lines, view.text) || !std::getline(lines, rect) || !std::getline(lines, selection)) {
    return std::nullopt;
  }
  std::istringstream(rect) >> view.x >> view.y >> view.width >> view.height;
  view.selection = std::stol(selection);
  return view;
}

void WineRun::Screenshot(const std::string& window, const std::string& name) const {
  const fs::path shot = artefacts / name;
  // An image from an earlier run would otherwise satisfy the existence check below.
  fs::remove(shot);
  EXPECT_EQ(RunTool({"import", "-window", window, shot.string()}).status, 0);
  EXPECT_TRUE(fs::exists(shot)) << shot;
}

int WineRun::Darkest(const std::string& name, int x, int y, int width, int height) const {
  // ImageMagick's WIDTHxHEIGHT+X+Y: 96 by 16 pixels at 12, 30 becomes "96x16+12+30".
  const std::string geometry =
      std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
  // The minimum comes as a fraction from 0 to 1, so a darkest pixel of 0.2 prints as 51.
  const ToolResult r = RunTool({"convert", (artefacts / name).string(), "-crop", geometry, "+repage", "-colorspace",
                                "Gray", "-format", "%[fx:int(255*minima)]", "info:"});
  return r.output.empty() ? -1 : std::stoi(r.output);
}

}  // namespace mx::test
