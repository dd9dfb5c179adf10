// SPDX-License-Identifier: MIT
#include "widgets.h"

namespace mx::fltk {

// Borrows the RGBA pixels, so the source must outlive the result; empty sizes give null.
std::unique_ptr<Fl_RGB_Image> ToFlImage(const user::RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  return std::make_unique<Fl_RGB_Image>(image.rgba.data(), image.width, image.height, 4);
}

}  // namespace mx::fltk
