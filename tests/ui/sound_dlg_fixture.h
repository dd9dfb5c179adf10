// SPDX-License-Identifier: MIT
// The main dialog on the headless window system, with the real card controller on a virtual
// card tree (the driver service under MUXAPHON_SYSROOT) and the real settings store in a
// temporary XDG_CONFIG_HOME. The user's input is a script of steps run by the modal loop.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "card/card_control.h"
#include "card_regs.h"
#include "settings/ini_settings.h"
#include "mx/headless.h"
#include "mx/window_system.h"
#include "resource.h"
#include "sound_dlg.h"
#include "vcard_fixture.h"

namespace mx::test {

class SoundDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MUXAPHON_SYSROOT", sysroot_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    user::UseBackend(&backend_);
  }

  void TearDown() override {
    ForgetRun();
    user::UseBackend(nullptr);
  }

  // The program keeps both for the life of the process; a test lets go of them after a run so
  // that the next run can open the card again.
  static void ForgetRun() {
    delete g_pCardControl;
    g_pCardControl = nullptr;
    delete g_pSettings;
    g_pSettings = nullptr;
  }

  // A tree with one card of the chip (848, 849, 878, 879), or none for 0.
  void MakeCard(unsigned chip = 878);

  void Store(const std::string& typ, const std::string& input) {
    WriteFileText(SettingsFile(), "[Karte]\nTyp=" + typ + "\n[Quelle]\nInput=" + input + "\n");
  }
  std::filesystem::path SettingsFile() const { return configHome_ / "muxaphon" / "mx.ini"; }
  std::optional<std::string> Settings() const { return ReadFileText(SettingsFile()); }
  // "Typ" and "Input" as the settings store reads them.
  static std::pair<int, int> StoredValues() {
    CIniSettings settings;
    return {settings.ReadCard(), settings.ReadInput()};
  }

  Regs ReadRegs() const { return RegsOf(cards_, 0); }
  void SetRegs(const Regs& r) const { cards_.SetRegs(0, r.inputFormat, r.gpioData, r.gpioOutEnable); }

  // Runs the dialog as the application's main window, as the dialog mode does.
  INT_PTR RunModal(CSoundDlg& dlg) {
    app_.m_pMainWnd = &dlg;
    const INT_PTR result = dlg.DoModal();
    app_.m_pMainWnd = nullptr;
    return result;
  }

  // A step of the user's input, run while the dialog waits.
  void Then(std::function<void()> step) { backend_.QueueInput(std::move(step)); }
  // The chip line of a dialog opened on the tree as it is, closed again with Escape.
  std::string ShownChipLine() {
    CSoundDlg dlg;
    std::string shown;
    Then([&] {
      shown = Text(Item(IDC_CHIPTYPE));
      Key(VK_ESCAPE);
    });
    EXPECT_EQ(RunModal(dlg), IDCANCEL);
    return shown;
  }

  // The innermost dialog that takes input, and its controls.
  static HWND Dialog() { return GetActiveWindow(); }
  static HWND Item(int id) { return GetDlgItem(Dialog(), id); }
  static void Key(UINT vk, bool shift = false) { user::WindowInput().KeyDown(Dialog(), vk, shift, false); }
  static void Click(int id) { user::WindowInput().Clicked(Item(id)); }
  static void Pick(int id, int index) { user::WindowInput().Picked(Item(id), index); }
  static int Selection(int id) { return static_cast<int>(SendMessageA(Item(id), CB_GETCURSEL, 0, 0)); }
  static std::string Text(HWND hWnd);
  // The list entry that is shown, "" for none.
  static std::string Shown(int id);

  user::HeadlessBackend backend_;
  CWinApp app_;
  TempDir tmp_;
  std::filesystem::path sysroot_ = tmp_.path() / "sysroot";
  std::filesystem::path configHome_ = tmp_.path() / "config";
  VirtualCards cards_{sysroot_};
};

}  // namespace mx::test
