// SPDX-License-Identifier: MIT
// What the control kinds share.
#include "widgets.h"

namespace mx::fltk {

void ShowAsViewed(Fl_Widget& widget, const user::ControlView& view) {
  widget.resize(view.x, view.y, view.width, view.height);
  if (view.enabled) widget.activate();
  else widget.deactivate();
  if (view.visible) widget.show();
  else widget.hide();
  widget.redraw();
}

}  // namespace mx::fltk
