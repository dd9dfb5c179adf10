// SPDX-License-Identifier: MIT
// The main dialog on the real Windows dialog manager (under Wine, on an X server of the test's
// own): the framework's procedures, its init data, the system menu, the keys and the layout as
// the system maps dialog units. The card is the scripted driver's (no card), so nothing reaches
// a real driver.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dpi_fonts.h"
#include "resource.h"
#include "scripted_driver.h"
#include "sound_dlg.h"

namespace {

// Dialog units of the controls in the resource script (x, y, cx, cy).
struct ControlUnits {
  int id;
  RECT units;
  bool fullHeight;  // a combo box's window is as high as its edit field, not its list
};
const ControlUnits kControls[] = {
    {IDOK, {17, 143, 50, 14}, true},      {IDCANCEL, {153, 143, 50, 14}, true},
    {IDC_MUTE, {79, 142, 49, 15}, true},  {IDC_CHIPTYPE, {21, 66, 173, 10}, true},
    {IDC_CARD, {21, 89, 173, 90}, false}, {IDC_SOURCE, {21, 120, 173, 77}, false},
};
constexpr int kDialogCx = 215;
constexpr int kDialogCy = 164;

std::string WindowText(HWND hWnd) {
  char text[256] = {};
  GetWindowTextA(hWnd, text, sizeof text);
  return text;
}

std::string WindowsDirFile(const char* name) {
  char dir[MAX_PATH] = {};
  GetWindowsDirectoryA(dir, MAX_PATH);
  return std::string(dir) + "\\" + name;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The window as it is on the screen, as a 24-bit BMP file.
bool SaveScreenshot(HWND hWnd, const std::string& path) {
  RECT r;
  if (!GetWindowRect(hWnd, &r)) return false;
  const int cx = r.right - r.left, cy = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, cx, cy);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, cx, cy, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = cx;
  info.biHeight = cy;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const DWORD stride = (static_cast<DWORD>(cx) * 3 + 3) & ~3u;
  std::vector<char> pixels(stride * static_cast<DWORD>(cy));
  const int lines = GetDIBits(memory, bitmap, 0, static_cast<UINT>(cy), pixels.data(),
                              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (lines != cy) return false;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return out.good();
}

// What the run saw, step by step; the timer drives it from inside the modal loops.
struct Run {
  HWND main = nullptr;
  HWND about = nullptr;
  int step = 0;
  int ticks = 0;
  bool aboutSeen = false;
  std::string storedAfterEnter;
};
Run g_run;

HWND OtherActiveDialog() {
  HWND active = GetActiveWindow();
  return active != nullptr && active != g_run.main ? active : nullptr;
}

void CheckMainDialog(HWND hDlg) {
  EXPECT_EQ(WindowText(hDlg), "Muxaphon 3.5");
  EXPECT_EQ(WindowText(GetDlgItem(hDlg, IDC_CHIPTYPE)), "Failed") << "the scripted driver has no card";
  // The lists come from the init data, which the framework sends itself.
  EXPECT_EQ(SendDlgItemMessageA(hDlg, IDC_CARD, CB_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(SendDlgItemMessageA(hDlg, IDC_SOURCE, CB_GETCOUNT, 0, 0), 4);

  // The layout as the system maps the template's dialog units to pixels (at 96 dpi Wine's "MS
  // Sans Serif" 8 pt has base units 7 x 13, our Linux font 6 x 13).
  RECT base = {0, 0, 4, 8};
  MapDialogRect(hDlg, &base);
  std::printf("dialog base units: %ld x %ld\n", base.right, base.bottom);
  RECT whole = {0, 0, kDialogCx, kDialogCy};
  MapDialogRect(hDlg, &whole);
  RECT client;
  GetClientRect(hDlg, &client);
  EXPECT_EQ(client.right, whole.right);
  EXPECT_EQ(client.bottom, whole.bottom);
  for (const ControlUnits& c : kControls) {
    // Position and size are mapped each on its own, as the dialog manager creates the control.
    RECT mapped = c.units;
    MapDialogRect(hDlg, &mapped);
    const RECT expected = {mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
    RECT actual;
    HWND control = GetDlgItem(hDlg, c.id);
    ASSERT_NE(control, nullptr) << c.id;
    GetWindowRect(control, &actual);
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, expected.left) << "control " << c.id;
    EXPECT_EQ(actual.top, expected.top) << "control " << c.id;
    EXPECT_EQ(actual.right, expected.right) << "control " << c.id;
    if (c.fullHeight) {
      EXPECT_EQ(actual.bottom, expected.bottom) << "control " << c.id;
    }
  }

  // The About entry at the end of the system menu, behind a separator.
  HMENU menu = GetSystemMenu(hDlg, FALSE);
  ASSERT_NE(menu, nullptr);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
  char entry[128] = {};
  GetMenuStringA(menu, IDM_ABOUTBOX, entry, sizeof entry, MF_BYCOMMAND);
  char expectedEntry[128] = {};
  LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUTBOX, expectedEntry, sizeof expectedEntry);
  EXPECT_STREQ(entry, expectedEntry);
  EXPECT_NE(expectedEntry[0], '\0');
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

#ifdef MUXAPHON_ARTEFACT_DIR
// One screenshot per resolution the test runs at; at 96 dpi under its old name.
std::string ScreenshotPath() {
  const int dpi = SystemDpi();
  return std::string(MUXAPHON_ARTEFACT_DIR "\\win32-main-dialog") +
         (dpi == 96 ? "" : "-" + std::to_string(dpi) + "dpi") + ".bmp";
}
#endif

void PressKey(HWND target, WPARAM key) {
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

void CALLBACK Drive(HWND, UINT, UINT_PTR, DWORD) {
  if (++g_run.ticks > 200) {  // ten seconds: the run went wrong; end it rather than hang
    ADD_FAILURE() << "the dialog run did not finish (step " << g_run.step << ")";
    if (HWND other = OtherActiveDialog()) EndDialog(other, IDCANCEL);
    if (g_run.main != nullptr) EndDialog(g_run.main, IDCANCEL);
    return;
  }
  switch (g_run.step) {
    case 0:  // the main dialog is up
      g_run.main = FindWindowA(nullptr, "Muxaphon 3.5");
      if (g_run.main == nullptr || !IsWindowVisible(g_run.main)) return;
      CheckMainDialog(g_run.main);
#ifdef MUXAPHON_ARTEFACT_DIR
      CreateDirectoryA(MUXAPHON_ARTEFACT_DIR, nullptr);
      EXPECT_TRUE(SaveScreenshot(g_run.main, ScreenshotPath()));
#endif
      // Enter presses the default button, "Sound On", which stores the choice.
      SendDlgItemMessageA(g_run.main, IDC_CARD, CB_SETCURSEL, 3, 0);
      SendMessageA(g_run.main, WM_COMMAND, MAKEWPARAM(IDC_CARD, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(GetDlgItem(g_run.main, IDC_CARD)));
      SetFocus(GetDlgItem(g_run.main, IDOK));
      PressKey(GetFocus(), VK_RETURN);
      g_run.step = 1;
      return;
    case 1:
      g_run.storedAfterEnter = FileText(WindowsDirFile("mx.ini"));
      if (g_run.storedAfterEnter.empty()) return;
      // The About box, from the system menu's entry.
      PostMessageA(g_run.main, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
      g_run.step = 2;
      return;
    case 2:
      g_run.about = OtherActiveDialog();
      if (g_run.about == nullptr) return;
      g_run.aboutSeen = true;
      EXPECT_FALSE(IsWindowEnabled(g_run.main)) << "the About box is modal to the main dialog";
      PressKey(GetFocus() != nullptr ? GetFocus() : g_run.about, VK_ESCAPE);
      g_run.step = 3;
      return;
    case 3:
      if (IsWindow(g_run.about)) return;
      EXPECT_TRUE(IsWindowEnabled(g_run.main));
      // Escape ends the main dialog.
      SetFocus(GetDlgItem(g_run.main, IDOK));
      PressKey(GetFocus(), VK_ESCAPE);
      g_run.step = 4;
      return;
    default: return;
  }
}

TEST(Win32DialogTest, MainDialogShowsFailedStoresOnEnterOpensAboutAndEndsOnEscape) {
  mx::test::ScriptedDriver driver;  // no card: the chip line says "Failed"
  const std::string ini = WindowsDirFile("mx.ini");
  std::filesystem::remove(ini);

  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &Drive);
  ASSERT_NE(timer, 0u);
  // As the program runs it: the dialog is the application's main window, which owns the About box.
  CWinApp app;
  CSoundDlg dlg;
  app.m_pMainWnd = &dlg;
  const INT_PTR result = dlg.DoModal();
  app.m_pMainWnd = nullptr;
  KillTimer(nullptr, timer);

  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(g_run.step, 4);
  EXPECT_TRUE(g_run.aboutSeen);
  std::erase(g_run.storedAfterEnter, '\r');
  EXPECT_EQ(g_run.storedAfterEnter, "[Karte]\nTyp=3\n[Quelle]\nInput=0\n");
  std::filesystem::remove(ini);
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// How far an edge `units` dialog units from the origin may lie from ours: the two fonts' base
// units may differ by one pixel of rounding, which grows over the distance (units / 4 base units
// across, units / 8 down), and each side rounds its product once.
int Allowance(int units, int divisor) { return (std::abs(units) + divisor - 1) / divisor + 1; }

void ExpectNear(int wine, int ours, int units, int divisor, const char* what) {
  EXPECT_LE(std::abs(wine - ours), Allowance(units, divisor))
      << what << ": Wine " << wine << ", the Linux layer " << ours << " (" << units << " units)";
}

// Templates 102 and 100 as the system lays them out at its DPI (the prefix's LogPixels) against
// the Linux window layer's layout at the same resolution, whose base units come from DejaVu
// Sans at the pixel size for it: Wine is the judge of how a dialog scales.
TEST(Win32DialogTest, TemplatesAgreeWithTheLinuxLayoutAtTheSystemsDpi) {
  const int dpi = SystemDpi();
  const mx::test::DpiFont* ours = mx::test::FontForDpi(dpi);
  if (ours == nullptr) GTEST_SKIP() << "no Linux layout is recorded for " << dpi << " dpi";
  struct Template {
    int id;
    int cx, cy;
    const mx::test::TemplateControl* controls;
    size_t count;
  };
  const Template templates[] = {
      {IDD_MAIN, mx::test::kMainCx, mx::test::kMainCy, mx::test::kMainControls, std::size(mx::test::kMainControls)},
      {IDD_ABOUTBOX, mx::test::kAboutCx, mx::test::kAboutCy, mx::test::kAboutControls,
       std::size(mx::test::kAboutControls)},
  };
  for (const Template& t : templates) {
    SCOPED_TRACE("template " + std::to_string(t.id) + " at " + std::to_string(dpi) + " dpi");
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(t.id), nullptr, &PlainDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    RECT base = {0, 0, 4, 8};
    MapDialogRect(dialog, &base);
    std::printf("%d dpi, template %d: base units %ld x %ld (the Linux layer: %d x %d)\n", dpi, t.id, base.right,
                base.bottom, ours->baseX, ours->baseY);
    EXPECT_LE(std::abs(base.right - ours->baseX), 1);
    EXPECT_LE(std::abs(base.bottom - ours->baseY), 1);
    // Where the line heights agree (96 and 192 dpi) every row is Wine's exactly: a button's top and
    // bottom, "Mute"'s too, differ from Wine's by no rounding.
    const bool sameRows = base.bottom == ours->baseY;
    RECT client;
    GetClientRect(dialog, &client);
    ExpectNear(client.right, mx::test::PixelsX(t.cx, *ours), t.cx, 4, "client width");
    ExpectNear(client.bottom, mx::test::PixelsY(t.cy, *ours), t.cy, 8, "client height");
    size_t i = 0;
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr && i < t.count;
         control = GetWindow(control, GW_HWNDNEXT), ++i) {
      SCOPED_TRACE("control " + std::to_string(i));
      const mx::test::TemplateControl& c = t.controls[i];
      RECT r;
      GetWindowRect(control, &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      ExpectNear(r.left, mx::test::PixelsX(c.x, *ours), c.x, 4, "left");
      ExpectNear(r.top, mx::test::PixelsY(c.y, *ours), c.y, 8, "top");
      if (sameRows) {
        EXPECT_EQ(r.top, mx::test::PixelsY(c.y, *ours));
      }
      if (c.sized == mx::test::Sized::Picture) continue;
      const int right = mx::test::PixelsX(c.x, *ours) + mx::test::PixelsX(c.cx, *ours);
      ExpectNear(r.right, right, c.x + c.cx, 4, "right");
      if (c.sized == mx::test::Sized::ComboBox) continue;
      const int bottom = mx::test::PixelsY(c.y, *ours) + mx::test::PixelsY(c.cy, *ours);
      ExpectNear(r.bottom, bottom, c.y + c.cy, 8, "bottom");
      if (sameRows) {
        EXPECT_EQ(r.bottom, bottom);
      }
    }
    EXPECT_EQ(i, t.count) << "the dialog has fewer controls than its template";
    DestroyWindow(dialog);
  }
}

// The figures the Linux layer's drawing is held to, read from the system's own: the combo boxes'
// drop-down button as the combo box reports it, and the last row of each push button's text as
// it is on the screen.
TEST(Win32DialogTest, MainDialogShowsTheRecordedComboButtonsAndButtonTexts) {
  const int dpi = SystemDpi();
  const mx::test::WineLook* look = mx::test::WineLookForDpi(dpi);
  if (look == nullptr) GTEST_SKIP() << "no figures are recorded for " << dpi << " dpi";
  SCOPED_TRACE(std::to_string(dpi) + " dpi");
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, &PlainDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  for (int id : {IDC_CARD, IDC_SOURCE}) {
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(GetDlgItem(dialog, id), &info)) << id;
    EXPECT_EQ(info.rcButton.right - info.rcButton.left, look->comboButtonWidth) << "combo box " << id;
  }
  if (look->textsCompared) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Each button read through its own window, its rows counted from the dialog's client area.
    auto textBottom = [dialog](int id) {
      HWND button = GetDlgItem(dialog, id);
      RECT r;
      GetWindowRect(button, &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      HDC dc = GetDC(button);
      auto grey = [dc](int x, int y) {
        const COLORREF c = GetPixel(dc, x, y);
        return static_cast<int>((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3);
      };
      const int row = mx::test::TextBottomRow(grey, 0, 0, r.right - r.left, r.bottom - r.top);
      ReleaseDC(button, dc);
      return row < 0 ? -1 : static_cast<int>(r.top) + row;
    };
    const int mute = textBottom(IDC_MUTE);
    ASSERT_GE(mute, 0) << "no text on Mute";
    EXPECT_EQ(textBottom(IDOK) - mute, look->soundOnTextBelowMute);
    EXPECT_EQ(textBottom(IDCANCEL) - mute, look->exitTextBelowMute);
  }
  DestroyWindow(dialog);
}

}  // namespace
