// SPDX-License-Identifier: MIT
// The thin wrappers: CString, CMenu, CPaintDC, CWnd's forwarding calls.
#include <gtest/gtest.h>

#include "mx/headless.h"
#include "test_dialog.h"

namespace mx::test {
namespace {

// Checks the thin wrapper classes against the program's resources and a headless window backend.
// The string tests need no window. The window test queues its steps as input before DoModal, so
// they run while the dialog is up, and what the backend and the dialog recorded is checked after
// the modal loop has ended.
TEST(CStringTest, LoadsStringResourcesInTheAnsiCodePage) {
  CString text;
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(text.LoadString(101));
  EXPECT_FALSE(text.IsEmpty());
  EXPECT_EQ(text,
            "Inf&o \xFC"
            "ber Muxaphon...");
  // Counted in bytes: "Inf&o " is 6, the one-byte \xFC 1, "ber " 4, "Muxaphon" 8 and the dots 3,
  // which makes 22; the same text in UTF-8 would give 23.
  EXPECT_EQ(text.GetLength(), 22);
  // A failed load must also empty the string, so the text of 101 does not linger.
  EXPECT_FALSE(text.LoadString(4711));
  EXPECT_TRUE(text.IsEmpty());
}

TEST(CStringTest, AssignsComparesAndConverts) {
  CString a = "BT 848";
  CString b;
  b = a;
  EXPECT_EQ(a, b);
  b = "Failed";
  EXPECT_NE(a, b);
  EXPECT_STREQ(static_cast<LPCSTR>(b), "Failed");
  b = nullptr;
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(CString("Get updates at : ") + "x", "Get updates at : x");
}

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override { user::UseBackend(&backend_); }
  void TearDown() override { user::UseBackend(nullptr); }
  user::HeadlessBackend backend_;
};

TEST_F(WrapperTest, SystemMenuObjectAppendsAndIconsAndPaintReachTheWindow) {
  CRecordingDlg dlg;
  HICON icon = ::LoadIconA(AfxFindResourceHandle(MAKEINTRESOURCE(128), RT_GROUP_ICON), MAKEINTRESOURCE(128));
  ASSERT_NE(icon, nullptr);
  backend_.QueueInput([&] {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(dlg.GetSystemMenu(FALSE), menu);
    EXPECT_EQ(CMenu::FromHandle(menu->m_hMenu), menu);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 0x0010, "Inf&o");
    EXPECT_EQ(menu->GetMenuItemCount(), 5);
    // Positions count from 0: the two appended entries follow three already there, so "Inf&o"
    // stands at 4.
    EXPECT_EQ(menu->GetMenuItemID(4), 0x0010u);

    EXPECT_EQ(dlg.SetIcon(icon, TRUE), nullptr);
    dlg.SetIcon(icon, FALSE);
    EXPECT_EQ(dlg.GetIcon(TRUE), icon);
    EXPECT_EQ(dlg.GetIcon(FALSE), icon);

    CRect rect;
    dlg.GetClientRect(rect);
    EXPECT_EQ(rect.Width(), 323);
    EXPECT_EQ(rect.Height(), 267);
    EXPECT_FALSE(dlg.IsIconic());
    {
      CPaintDC dc(&dlg);
      EXPECT_NE(dc.GetSafeHdc(), nullptr);
      dc.DrawIcon(3, 4, icon);
    }
    dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);  // through the map to default processing
    EXPECT_TRUE(dlg.IsIconic());
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(backend_.DrawnIcons().size(), 1u);
  EXPECT_EQ(backend_.DrawnIcons()[0].x, 3);
  EXPECT_EQ(backend_.DrawnIcons()[0].y, 4);
  EXPECT_EQ(dlg.lastSysCommand, SC_MINIMIZE);
}

}  // namespace
}  // namespace mx::test
