// SPDX-License-Identifier: MIT
// The desktop's resolution as X11 desktops state it: the resource Xft.dpi in the root window's
// RESOURCE_MANAGER property, which GNOME, KDE and Xfce set for their scaling (192 at 200 %) and
// which Xft, GTK and Qt read. The X screen's size in millimetres is not asked: servers often
// report a made-up one.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>

#include "widgets.h"

namespace mx::fltk {
namespace {

constexpr int kUnstatedDpi = 96;
// Beyond what any screen has; a value outside is a mistake, not a resolution to lay out for.
constexpr double kLeastDpi = 24, kMostDpi = 960;

}  // namespace

int DesktopDpi(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return kUnstatedDpi;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  if (database == nullptr) return kUnstatedDpi;
  int dpi = kUnstatedDpi;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) != 0 && value.addr != nullptr) {
    char* end = nullptr;
    const double stated = std::strtod(value.addr, &end);
    if (end != value.addr && std::isfinite(stated) && stated >= kLeastDpi && stated <= kMostDpi) {
      dpi = static_cast<int>(std::lround(stated));
    }
  }
  XrmDestroyDatabase(database);
  return dpi;
}

}  // namespace mx::fltk
