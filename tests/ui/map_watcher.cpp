// SPDX-License-Identifier: MIT
#include "map_watcher.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>

namespace mx::test {

// Asks for map events of the root window's direct children. XSync waits until the server has
// processed the request, so a window mapped after construction is queued for WaitForMap. If the
// display can't be opened, connected() stays false.
MapWatcher::MapWatcher(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (display_ == nullptr) return;
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
}

MapWatcher::~MapWatcher() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

unsigned long MapWatcher::WaitForMap(const std::string& title, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Takes events queued since construction too; those that don't match are dropped, so a later
    // call won't find them.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MapNotify && TitleOf(event.xmap.window) == title) return event.xmap.window;
    }
    usleep(1000);
  }
  return 0;
}

std::vector<int> MapWatcher::Pixels(unsigned long window, const PixelRect& r) {
  std::vector<int> grey;
  XImage* image =
      XGetImage(display_, window, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
  if (image == nullptr) return grey;
  for (int y = 0; y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);  // a 24-bit TrueColor screen
      // Mean of the channels, rounded down: 0xFF8000 gives (255 + 128 + 0) / 3 = 127. Pixel (x, y)
      // lands at index y * r.w + x.
      grey.push_back(static_cast<int>(((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3));
    }
  }
  XDestroyImage(image);
  return grey;
}

std::string MapWatcher::TitleOf(unsigned long window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display_, window, &name) != 0 && name != nullptr) title = name;
  // The string holds its own copy, so Xlib's buffer can go.
  if (name != nullptr) XFree(name);
  return title;
}

}  // namespace mx::test
