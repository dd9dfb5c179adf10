// SPDX-License-Identifier: MIT
// The main dialog's window behaviour: the About box from the system menu, the icon painted
// while minimised, the drag icon.
#include <gtest/gtest.h>

#include <memory>

#include "sound_dlg_fixture.h"

namespace mx::test {
namespace {

// Records the messages that reach the dialog, then handles them as CSoundDlg does.
class CWatchedSoundDlg : public CSoundDlg {
 public:
  std::vector<std::pair<UINT, WPARAM>> messages;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.emplace_back(message, wParam);
    return CSoundDlg::WindowProc(message, wParam, lParam);
  }
};

constexpr const char* kAboutTitle =
    "Info \xFC"
    "ber Muxaphon";  // Windows-1252

class AboutBoxTest : public SoundDlgTest {
 protected:
  struct Opened {
    std::string title;
    bool ownerEnabled = true;
    RECT owner{}, about{};
  };

  // Sends the system command and reports the About box it opened, if any: a step queued
  // beforehand closes whatever modal box takes it.
  std::optional<Opened> SendSysCommand(HWND main, WPARAM command) {
    struct Probe {
      bool done = false;
      std::optional<Opened> opened;
    };
    auto probe = std::make_shared<Probe>();
    Then([probe, main] {
      if (probe->done || Dialog() == main) return;  // left over: the command opened nothing
      Opened o;
      o.title = Text(Dialog());
      o.ownerEnabled = IsWindowEnabled(main) != FALSE;
      GetWindowRect(main, &o.owner);
      GetWindowRect(Dialog(), &o.about);
      probe->opened = o;
      probe->done = true;
      Key(VK_RETURN);  // "OK"
    });
    SendMessageA(main, WM_SYSCOMMAND, command, 0);
    probe->done = true;  // a step still queued does nothing when it runs later
    return probe->opened;
  }
};

TEST_F(AboutBoxTest, SystemCommandsTenToOneFOpenTheAboutBoxOthersDoNot) {
  MakeCard();
  CSoundDlg dlg;
  std::vector<WPARAM> opening, notOpening;
  std::vector<Opened> boxes;
  bool mainStillOpen = false;
  Then([&] {
    HWND main = Dialog();
    for (WPARAM command = 0x10; command <= 0x1F; ++command) {
      if (auto box = SendSysCommand(main, command)) {
        opening.push_back(command);
        boxes.push_back(*box);
      }
    }
    for (WPARAM command : {WPARAM{0x00}, WPARAM{0x0F}, WPARAM{0x20}, WPARAM{0x110}, WPARAM{SC_MOVE}, WPARAM{SC_SIZE}}) {
      if (SendSysCommand(main, command)) notOpening.push_back(command);
    }
    mainStillOpen = IsWindow(main) && IsWindowEnabled(main);
    Then([] { Key(VK_ESCAPE); });
  });
  EXPECT_EQ(RunModal(dlg), IDCANCEL);
  EXPECT_EQ(opening.size(), 16u);
  EXPECT_TRUE(notOpening.empty());
  EXPECT_TRUE(mainStillOpen);
  for (const Opened& box : boxes) {
    EXPECT_EQ(box.title, kAboutTitle);
    EXPECT_FALSE(box.ownerEnabled);  // the main dialog takes no input meanwhile
    // Centred over the main dialog, its owner.
    EXPECT_EQ((box.about.left + box.about.right) / 2, (box.owner.left + box.owner.right) / 2);
    EXPECT_EQ((box.about.top + box.about.bottom) / 2, (box.owner.top + box.owner.bottom) / 2);
  }
}

TEST_F(AboutBoxTest, TheSystemMenuPopupOpensTheAboutBoxAndOtherCommandsKeepTheirDefaults) {
  MakeCard();
  CWatchedSoundDlg dlg;
  std::string title;
  bool iconic = false;
  backend_.AnswerPopupsWith(IDM_ABOUTBOX);
  Then([&] { Key(VK_F10, true); });  // Shift+F10: the system menu's popup; its command opens the box
  Then([&] {
    title = Text(Dialog());
    Key(VK_ESCAPE);  // Esc closes the About box as OK does
  });
  Then([&] {
    backend_.AnswerPopupsWith(SC_MINIMIZE);
    Key(VK_APPS);
    iconic = IsIconic(Dialog()) != FALSE;  // default processing minimised it
    user::WindowInput().Iconified(Dialog(), false);
    backend_.AnswerPopupsWith(SC_CLOSE);
    Key(VK_APPS);  // and closes it: the run ends
  });
  EXPECT_EQ(RunModal(dlg), IDCANCEL);
  EXPECT_EQ(title, kAboutTitle);
  EXPECT_TRUE(iconic);
  EXPECT_EQ(backend_.PopupCount(), 3);
  ASSERT_FALSE(backend_.LastPopup().empty());
  EXPECT_EQ(backend_.LastPopup().back().command, static_cast<UINT_PTR>(IDM_ABOUTBOX));
  EXPECT_EQ(backend_.LastPopup().back().text, "Inf&o über Muxaphon...");  // UTF-8 for the window system
}

struct IconCase {
  int width, height;
  int x, y;
};

TEST_F(SoundDlgTest, MinimisedDialogPaintsItsIconCentredTruncatingTowardZero) {
  const IconCase cases[] = {
      {36, 36, 2, 2}, {33, 32, 1, 0}, {31, 32, 0, 0}, {30, 32, 0, 0}, {28, 32, -1, 0}, {32, 28, 0, -1},
  };
  MakeCard();
  CWatchedSoundDlg dlg;
  std::vector<std::pair<int, int>> drawn;
  bool erasedWithThePaintDc = true;
  size_t iconsWhileShown = 1;
  Then([&] {
    HWND main = Dialog();
    user::WindowInput().Paint(main);  // not minimised: the dialog paints itself, no icon
    iconsWhileShown = backend_.DrawnIcons().size();
    SendMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(IsIconic(main));
    for (const IconCase& c : cases) {
      user::WindowInput().Resized(main, c.width, c.height);
      dlg.messages.clear();
      const size_t before = backend_.DrawnIcons().size();
      user::WindowInput().Paint(main);
      // WM_PAINT, then the erase message sent to itself with a device context.
      bool erased = false;
      for (const auto& [message, wParam] : dlg.messages)
        erased = erased || (message == WM_ICONERASEBKGND && wParam != 0);
      erasedWithThePaintDc = erasedWithThePaintDc && erased;
      for (size_t i = before; i < backend_.DrawnIcons().size(); ++i) {
        const auto& icon = backend_.DrawnIcons()[i];
        EXPECT_EQ(icon.dialog, main);
        EXPECT_EQ(icon.width, 32);  // the icon's big image
        drawn.emplace_back(icon.x, icon.y);
      }
    }
    Key(VK_ESCAPE);
  });
  EXPECT_EQ(RunModal(dlg), IDCANCEL);
  EXPECT_EQ(iconsWhileShown, 0u);
  EXPECT_TRUE(erasedWithThePaintDc);
  ASSERT_EQ(drawn.size(), std::size(cases));
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(std::to_string(cases[i].width) + "x" + std::to_string(cases[i].height));
    EXPECT_EQ(drawn[i], std::make_pair(cases[i].x, cases[i].y));
  }
}

}  // namespace
}  // namespace mx::test
