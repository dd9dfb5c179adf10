// SPDX-License-Identifier: MIT
// Watches an X server for a window being mapped, as a compositor or a screen recorder would,
// and reads the window's pixels from the server. Kept apart so that no X11 macro meets the
// test framework's names.
#pragma once

#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace mx::test {

struct PixelRect {
  int x, y, w, h;
};

class MapWatcher {
 public:
  explicit MapWatcher(const std::string& display);
  ~MapWatcher();
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;
  bool connected() const { return display_ != nullptr; }

  // The first top-level window mapped from now on with this title, or 0 when none comes in time.
  unsigned long WaitForMap(const std::string& title, int seconds);
  // Grey levels (0..255) of a rectangle of the window as the server shows it now; empty when it
  // cannot be read.
  std::vector<int> Pixels(unsigned long window, const PixelRect& rect);

 private:
  std::string TitleOf(unsigned long window);
  _XDisplay* display_;
};

}  // namespace mx::test
