// SPDX-License-Identifier: MIT
// CDialog on the headless window system: init data, data exchange, message maps, modal runs.
#include <gtest/gtest.h>

#include "mx/headless.h"
#include "test_dialog.h"

namespace mx::test {
namespace {

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { user::UseBackend(&backend_); }
  void TearDown() override { user::UseBackend(nullptr); }

  void Then(std::function<void()> step) { backend_.QueueInput(std::move(step)); }
  static void Key(UINT vk, bool shift = false) { user::WindowInput().KeyDown(GetActiveWindow(), vk, shift, false); }

  user::HeadlessBackend backend_;
};

std::vector<std::string> Items(CComboBox& combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo.GetCount(); ++i) {
    CString text;
    combo.GetLBText(i, text);
    items.emplace_back(text);
  }
  return items;
}

TEST_F(DialogTest, InitRunsTheInitDataIntoTheListsThenExchangesData) {
  CRecordingDlg dlg;
  std::vector<std::string> cards, sources;
  char chip[16] = "";
  int focusId = 0;
  Then([&] {
    cards = Items(dlg.m_cbCard);
    sources = Items(dlg.m_cbSource);
    ::GetWindowTextA(::GetDlgItem(dlg.m_hWnd, kIdChipType), chip, sizeof chip);
    focusId = ::GetDlgCtrlID(::GetFocus());
    Key(VK_ESCAPE);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(cards, CardNames());
  EXPECT_EQ(sources, SourceNames());
  // The lists were full before the exchange bound them, and the source list is bound first.
  EXPECT_EQ(dlg.listCountsAtExchange[0], 16);
  EXPECT_EQ(dlg.listCountsAtExchange[1], 4);
  EXPECT_TRUE(dlg.sourceBoundBeforeCard);
  EXPECT_STREQ(chip, "BT 878");
  EXPECT_EQ(focusId, IDOK);  // OnInitDialog returned TRUE
  // After the run the objects let go of their windows.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_cbCard.m_hWnd, nullptr);
}

TEST_F(DialogTest, MappedIdOkKeepsTheDialogOpenAndIdCancelEndsIt) {
  CRecordingDlg dlg;
  Then([] { Key(VK_RETURN); });  // focus on "Sound On"
  Then([] {
    Key(VK_TAB);
    Key(VK_TAB);
    Key(VK_DOWN);
    Key(VK_RETURN);
  });  // card list, then Enter
  Then([] {
    Key(VK_TAB);
    Key(VK_END);
    Key(VK_TAB);
    Key(VK_RETURN);
  });  // source list, "Mute"
  Then([] { Key(VK_ESCAPE); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.log, (std::vector<std::string>{"SoundOn 0 0", "Card 1", "SoundOn 1 0", "Source 3", "Mute 1 3"}));
}

TEST_F(DialogTest, CloseBoxGoesThroughOnSysCommandAndDefaultProcessing) {
  CRecordingDlg dlg;
  Then([] { user::WindowInput().CloseBox(GetActiveWindow()); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.lastSysCommand, SC_CLOSE);
  EXPECT_TRUE(dlg.log.empty());
}

TEST_F(DialogTest, NestedDialogWithoutParentIsOwnedByTheApplicationsMainWindow) {
  CRecordingDlg dlg;
  CWinApp app;
  app.m_pMainWnd = &dlg;  // as a program's InitInstance does before DoModal
  HWND main = nullptr;
  bool mainEnabledDuring = true;
  RECT mainRect{}, aboutRect{};
  backend_.AnswerPopupsWith(0x0010);
  Then([&] {
    main = GetActiveWindow();
    ::AppendMenuA(::GetSystemMenu(main, FALSE), MF_STRING, 0x0010, "About");
    Key(VK_APPS);  // opens the About box from the system menu; its steps run inside
  });
  Then([&] {
    mainEnabledDuring = ::IsWindowEnabled(main) != FALSE;
    ::GetWindowRect(main, &mainRect);
    ::GetWindowRect(GetActiveWindow(), &aboutRect);
    Key(VK_RETURN);  // the About box's OK: CDialog::OnOK ends it with IDOK
  });
  Then([] { Key(VK_ESCAPE); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.lastSysCommand, 0x0010u);
  EXPECT_EQ(dlg.nestedResult, IDOK);
  EXPECT_FALSE(mainEnabledDuring);
  EXPECT_EQ((aboutRect.left + aboutRect.right) / 2, (mainRect.left + mainRect.right) / 2);
  EXPECT_EQ((aboutRect.top + aboutRect.bottom) / 2, (mainRect.top + mainRect.bottom) / 2);
}

TEST_F(DialogTest, MissingTemplateGivesMinusOne) {
  CDialog dlg(4711u);
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_EQ(AfxGetWindowSystemExitCode(), 0);  // not a window-system failure
}

TEST(DialogNoDisplay, DoModalFailsWithOneLineNamingTheDisplayAndExitStatusTwo) {
  user::UseBackend(nullptr);
  unsetenv("DISPLAY");
  CRecordingDlg dlg;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(dlg.DoModal(), -1);
  CDialog again(100u);
  EXPECT_EQ(again.DoModal(), -1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string(program_invocation_short_name) + ": cannot open display: DISPLAY is not set\n");
  EXPECT_EQ(AfxGetWindowSystemExitCode(), 2);
}

}  // namespace
}  // namespace mx::test
