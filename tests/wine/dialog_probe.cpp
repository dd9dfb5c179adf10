// SPDX-License-Identifier: MIT
// What a control of another program's dialog shows, for the tests that drive muxaphon.exe under
// Wine from Linux, where the controls are no X windows of their own:
//   wine_dialog_probe.exe TITLE ID
// prints three lines: the control's text, its rectangle "x y width height" in pixels from the
// top-left corner of the dialog's window (which is the top-left corner of its X window), and its
// selection as a combo box reports it (CB_GETCURSEL; -1 for none). Exit status 1 when no window
// has that title or it has no such control, 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr UINT kAnswerTimeoutMs = 5000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wine_dialog_probe.exe TITLE CONTROL-ID\n");
    return 2;
  }
  char* end = nullptr;
  const long id = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0') {
    std::fprintf(stderr, "wine_dialog_probe.exe: not a control id: %s\n", argv[2]);
    return 2;
  }
  HWND dialog = FindWindowA(nullptr, argv[1]);
  if (dialog == nullptr) {
    std::fprintf(stderr, "wine_dialog_probe.exe: no window \"%s\"\n", argv[1]);
    return 1;
  }
  HWND control = GetDlgItem(dialog, static_cast<int>(id));
  if (control == nullptr) {
    std::fprintf(stderr, "wine_dialog_probe.exe: \"%s\" has no control %ld\n", argv[1], id);
    return 1;
  }

  // The system carries WM_GETTEXT's buffer across the processes; a hung dialog ends the probe
  // instead of blocking it.
  char text[256] = {};
  DWORD_PTR copied = 0;
  if (SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                          kAnswerTimeoutMs, &copied) == 0) {
    std::fprintf(stderr, "wine_dialog_probe.exe: control %ld of \"%s\" does not answer\n", id, argv[1]);
    return 1;
  }
  DWORD_PTR selection = 0;
  SendMessageTimeoutA(control, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &selection);

  RECT window = {};
  RECT rect = {};
  GetWindowRect(dialog, &window);
  GetWindowRect(control, &rect);
  std::printf("%s\n%ld %ld %ld %ld\n%ld\n", text, rect.left - window.left, rect.top - window.top,
              rect.right - rect.left, rect.bottom - rect.top, static_cast<long>(static_cast<LRESULT>(selection)));
  return 0;
}
