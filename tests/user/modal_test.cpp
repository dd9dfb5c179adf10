// SPDX-License-Identifier: MIT
// Modal runs, nested dialogs and their owners, and what happens without a display.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "headless_dialog.h"

namespace mx::test {
namespace {

using Modal = HeadlessTest;

// Runs modal dialogs on the headless backend and checks their result, their recorded commands and
// the state of the owner. Input is queued as callbacks before the run starts, because the call
// does not return until the dialog ends; a callback looks up the active window when it runs. The
// caller's record is separate from the fixture's, which keeps commands to a modal dialog apart
// from those to its owner. The display tests at the end work without the fixture and change the
// DISPLAY variable of the process.
INT_PTR RunModal(const user::DialogTemplate& t, HWND owner, DialogRecord& record) {
  return user::DialogBoxFromTemplate(t, owner, &RecordingProc, reinterpret_cast<LPARAM>(&record));
}

TEST_F(Modal, RunsUntilEndDialogAndReturnsItsResult) {
  // Tab must leave no command behind: the list expected below holds just the one from Escape.
  backend_.QueueInput([] { Key(GetActiveWindow(), VK_TAB); });
  backend_.QueueInput([] { Key(GetActiveWindow(), VK_ESCAPE); });
  DialogRecord record;
  EXPECT_EQ(RunModal(MainDialogTemplate(), nullptr, record), IDCANCEL);
  EXPECT_EQ(record.commands, (std::vector<Command>{{IDCANCEL, BN_CLICKED}}));
  EXPECT_EQ(GetActiveWindow(), nullptr);  // the dialog is gone
}

TEST_F(Modal, NestedDialogDisablesItsOwnerUntilItEnds) {
  HWND main = CreateMain();
  DialogRecord about;
  bool ownerEnabledDuring = true;
  HWND aboutWindow = nullptr;
  backend_.QueueInput([&] {
    aboutWindow = GetActiveWindow();
    // Has to be read during the run, since the owner is enabled again once the box ends.
    ownerEnabledDuring = IsWindowEnabled(main) != FALSE;
    // Input to the disabled owner goes nowhere.
    Key(main, VK_RETURN);
    user::WindowInput().Clicked(GetDlgItem(main, kIdMute));
    user::WindowInput().CloseBox(main);
  });
  // Enter reaches the box's default OK; the recording procedure ends the box on IDCANCEL.
  backend_.QueueInput([&] { Key(GetActiveWindow(), VK_RETURN); });
  // Enter gives IDOK, which RecordingProc records without ending the box, so Escape is needed to
  // finish the run.
  backend_.QueueInput([&] { Key(GetActiveWindow(), VK_ESCAPE); });
  EXPECT_EQ(RunModal(AboutTemplate(), main, about), IDCANCEL);

  EXPECT_NE(aboutWindow, main);
  EXPECT_FALSE(ownerEnabledDuring);
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_TRUE(record_.commands.empty());
  EXPECT_EQ(about.commands, (std::vector<Command>{{IDOK, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
}

TEST_F(Modal, EndsWithMinusOneWhenNoInputCanEverCome) {
  DialogRecord record;
  // Nothing is queued, so waiting for input would hang; the run gives up with -1 instead.
  EXPECT_EQ(RunModal(MainDialogTemplate(), nullptr, record), -1);
}

TEST_F(Modal, DeliversPostedMessagesBeforeWaitingForInput) {
  struct Posted {
    static INT_PTR Proc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
      if (msg == WM_INITDIALOG) {
        // Posted before the message loop starts and with no input queued. A loop that looked for
        // input first would return -1 instead of 7.
        PostMessageA(hDlg, WM_APP, 7, 0);
        return TRUE;
      }
      if (msg == WM_APP) EndDialog(hDlg, static_cast<INT_PTR>(wParam));
      return msg == WM_APP;
    }
  };
  EXPECT_EQ(user::DialogBoxFromTemplate(MainDialogTemplate(), nullptr, &Posted::Proc, 0), 7);
}

TEST_F(Modal, IconsFromTheResourcesAreSharedAndSetThroughWmSetIcon) {
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(128));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(128)), icon);     // one shared icon
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(129)), nullptr);  // a bitmap, no icon

  HWND dialog = CreateMain();
  // WM_SETICON returns the icon it replaces: none the first time, the same icon the second time.
  EXPECT_EQ(SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)),
            reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0), 0);
  // The drag icon is the big one; no small icon was set.
  EXPECT_EQ(SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(icon));
}

TEST_F(Modal, PaintCycleDrawsIconsThroughTheWindowSystem) {
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(128));
  HWND dialog = CreateMain();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  ASSERT_NE(dc, nullptr);
  // A width of 215 dialog units at 6 pixels per 4 units is 322.5, rounded up to 323.
  EXPECT_EQ(ps.rcPaint.right, 323);
  EXPECT_TRUE(DrawIcon(dc, -1, 2, icon));
  EXPECT_FALSE(DrawIcon(dc, 1, 2, nullptr));
  EXPECT_TRUE(EndPaint(dialog, &ps));
  EXPECT_FALSE(EndPaint(dialog, &ps));     // once only
  EXPECT_FALSE(DrawIcon(dc, 1, 2, icon));  // the context is gone
  // Just the first DrawIcon counts; the calls with a null icon or an ended context must not reach
  // the backend.
  ASSERT_EQ(backend_.DrawnIcons().size(), 1u);
  const auto& drawn = backend_.DrawnIcons()[0];
  EXPECT_EQ(drawn.dialog, dialog);
  EXPECT_EQ(drawn.x, -1);
  EXPECT_EQ(drawn.y, 2);
  EXPECT_EQ(drawn.width, 32);
  EXPECT_EQ(drawn.height, 32);
}

TEST(LoadString, CopiesTheAnsiTextCutToTheBuffer) {
  char text[64];
  EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 101, text, sizeof text), 22);
  // The literal is split after \xFC because a hex escape would also swallow the letters b and e.
  EXPECT_STREQ(text,
               "Inf&o \xFC"
               "ber Muxaphon...");
  // Five bytes hold four characters and the closing zero, which the result does not count.
  EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 101, text, 5), 4);
  EXPECT_STREQ(text, "Inf&");
  EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 4711, text, sizeof text), 0);
  // An unknown id overwrites the earlier text with an empty string.
  EXPECT_STREQ(text, "");
}

// Searches the list of files mapped into this process, which Linux offers under /proc.
bool FltkLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libfltk") != std::string::npos;
}

TEST(NoDisplay, CreationFailsCleanlyAndNamesTheMissingDisplay) {
  user::UseBackend(nullptr);
  // Needs a process in which nothing has loaded FLTK before, so a test that loads it must not run
  // earlier in the same process.
  ASSERT_FALSE(FltkLoaded());  // the window layer alone never loads FLTK

  unsetenv("DISPLAY");
  DialogRecord record;
  EXPECT_EQ(
      user::CreateDialogFromTemplate(MainDialogTemplate(), nullptr, &RecordingProc, reinterpret_cast<LPARAM>(&record)),
      nullptr);
  EXPECT_EQ(user::WindowSystemError(), "cannot open display: DISPLAY is not set");
  EXPECT_EQ(
      user::DialogBoxFromTemplate(MainDialogTemplate(), nullptr, &RecordingProc, reinterpret_cast<LPARAM>(&record)),
      -1);
  EXPECT_FALSE(FltkLoaded());  // not even loaded without a display

  // A display that cannot be opened: the module loads, the display fails, and no process exit.
  setenv("DISPLAY", ":4242", 1);
  EXPECT_EQ(
      user::DialogBoxFromTemplate(MainDialogTemplate(), nullptr, &RecordingProc, reinterpret_cast<LPARAM>(&record)),
      -1);
  EXPECT_EQ(user::WindowSystemError(), "cannot open display: :4242");
  EXPECT_TRUE(FltkLoaded());
  EXPECT_TRUE(record.commands.empty());
}

}  // namespace
}  // namespace mx::test
