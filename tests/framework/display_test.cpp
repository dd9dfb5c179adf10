// SPDX-License-Identifier: MIT
// The window layer on a real display (Xvfb): dialog 102 from the program's resources, with
// both lists filled from its init data, driven by keyboard input from xdotool, and a
// screenshot kept in the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "test_dialog.h"
#include "x_session.h"

namespace mx::test {
namespace {

// The recording dialog that tells the test driver when it is on the screen.
class CShownDlg : public CRecordingDlg {
 public:
  std::promise<void> shown;
  std::vector<std::string> cards, sources;
  int cardSelection = -2;

 protected:
  BOOL OnInitDialog() override {
    const BOOL result = CRecordingDlg::OnInitDialog();
    PostMessage(WM_APP);
    return result;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_APP) return CRecordingDlg::WindowProc(message, wParam, lParam);
    for (int i = 0; i < m_cbCard.GetCount(); ++i) {
      CString text;
      m_cbCard.GetLBText(i, text);
      cards.emplace_back(text);
    }
    for (int i = 0; i < m_cbSource.GetCount(); ++i) {
      CString text;
      m_cbSource.GetLBText(i, text);
      sources.emplace_back(text);
    }
    UpdateWindow();  // drawn and on the display before the driver looks
    shown.set_value();
    return 0;
  }
};

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(Display, Dialog102ShowsItsListsAndTakesKeyboardInput) {
  XvfbSession x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  setenv("DISPLAY", x.Display().c_str(), 1);

  const std::filesystem::path artefacts = MUXAPHON_ARTEFACT_DIR;
  std::filesystem::create_directories(artefacts);
  const std::string shot = (artefacts / "dialog_102.png").string();
  std::filesystem::remove(shot);

  CShownDlg dlg;
  std::future<void> shown = dlg.shown.get_future();
  ToolResult window, geometry, pixel, keys;
  std::thread driver([&] {
    if (shown.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return;
    window = RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Muxaphon 3.5"});
    const std::string id = Trim(window.output);
    geometry = RunTool({"xdotool", "getwindowgeometry", id});
    RunTool({"import", "-window", id, shot});
    pixel = RunTool({"convert", shot, "-format", "%[pixel:p{26,232}]", "info:"});
    RunTool({"xdotool", "windowfocus", "--sync", id});
    // "Sound On"; to the card list, next model, Enter (the default button); to the source
    // list, last source; to "Mute", Enter; then the system menu's popup (Shift+F10) and its
    // second entry, "Schließen", end the dialog.
    keys = RunTool({"xdotool", "key", "--delay", "40", "Return", "Tab", "Tab", "Down", "Return", "Tab", "End", "Tab",
                    "Return", "shift+F10", "Down", "Down", "Return"});
    // Should the popup not have closed the dialog, these end it (and the test fails below).
    RunTool({"xdotool", "key", "--delay", "100", "Escape", "Escape"});
  });
  const INT_PTR result = dlg.DoModal();
  driver.join();

  ASSERT_EQ(result, IDCANCEL) << user::WindowSystemError();
  EXPECT_EQ(dlg.cards, CardNames());
  EXPECT_EQ(dlg.sources, SourceNames());
  EXPECT_EQ(window.status, 0);
  EXPECT_NE(geometry.output.find("Geometry: 323x267"), std::string::npos) << geometry.output;
  EXPECT_TRUE(std::filesystem::exists(shot));
  // The default button's dark frame, where the template puts "Sound On".
  EXPECT_TRUE(pixel.output == "black" || pixel.output.find("(0,0,0)") != std::string::npos || pixel.output == "gray(0)")
      << pixel.output;
  EXPECT_EQ(keys.status, 0);
  EXPECT_EQ(dlg.log, (std::vector<std::string>{"SoundOn 0 0", "Card 1", "SoundOn 1 0", "Source 3", "Mute 1 3"}));
  EXPECT_EQ(dlg.lastSysCommand, SC_CLOSE);
}

}  // namespace
}  // namespace mx::test
