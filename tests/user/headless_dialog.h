// SPDX-License-Identifier: MIT
// A dialog on the headless window system whose procedure records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "dialog_fixtures.h"
#include "mx/headless.h"
#include "mx/resources.h"
#include "mx/window_system.h"

namespace mx::test {

// Runs dialogs on a headless backend and notes the commands their procedure receives. The address
// of a DialogRecord goes in as the init parameter, is stored in the window's user data on
// WM_INITDIALOG and is read back for later messages, so a record must outlive its dialog. SetUp
// installs the backend before a dialog is created; TearDown destroys the remaining dialogs while
// it is still installed, then removes it.
struct Command {
  int id;
  int code;
  bool operator==(const Command&) const = default;
};

struct DialogRecord {
  BOOL initResult = TRUE;
  std::vector<Command> commands;
  std::vector<WPARAM> sysCommands;
  bool endOnCancel = true;
};

inline INT_PTR RecordingProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(hDlg, GWLP_USERDATA, lParam);
    return reinterpret_cast<DialogRecord*>(lParam)->initResult;
  }
  auto* r = reinterpret_cast<DialogRecord*>(GetWindowLongPtrA(hDlg, GWLP_USERDATA));
  // Messages sent before WM_INITDIALOG find no record yet and get default processing.
  if (r == nullptr) return FALSE;
  if (msg == WM_COMMAND) {
    r->commands.push_back({LOWORD(wParam), HIWORD(wParam)});
    // IDOK is recorded but does not end the dialog; a test must send IDCANCEL for that.
    if (LOWORD(wParam) == IDCANCEL && r->endOnCancel) EndDialog(hDlg, IDCANCEL);
    return TRUE;
  }
  if (msg == WM_SYSCOMMAND) r->sysCommands.push_back(wParam);
  return FALSE;  // everything else: default processing
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { user::UseBackend(&backend_); }
  void TearDown() override {
    for (HWND dialog : created_) {
      // Skips dialogs that the test has already destroyed.
      if (IsWindow(dialog)) DestroyWindow(dialog);
    }
    user::UseBackend(nullptr);
  }

  HWND Create(const user::DialogTemplate& t, HWND owner = nullptr) {
    HWND dialog = user::CreateDialogFromTemplate(t, owner, &RecordingProc, reinterpret_cast<LPARAM>(&record_));
    created_.push_back(dialog);
    return dialog;
  }

  // The main dialog with both lists filled from its init data.
  HWND CreateMain() {
    HWND dialog = Create(MainDialogTemplate());
    for (const auto& r : MainDialogInit()) {
      SendMessageA(GetDlgItem(dialog, r.controlId), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.data.data()));
    }
    return dialog;
  }

  static bool Key(HWND dialog, UINT vk, bool shift = false, bool alt = false) {
    return user::WindowInput().KeyDown(dialog, vk, shift, alt);
  }

  user::HeadlessBackend backend_;
  DialogRecord record_;
  std::vector<HWND> created_;
};

}  // namespace mx::test
