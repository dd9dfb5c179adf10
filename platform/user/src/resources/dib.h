// SPDX-License-Identifier: MIT
// Pixel decoding shared by bitmaps and icon images.
#pragma once

#include <optional>
#include <span>

#include "mx/resources.h"

namespace mx::user::detail {

// Header of a DIB whose stored height may count `heightFactor` pictures (2 for an icon image:
// colour rows, then mask rows); info.height is the height of one.
std::optional<DibInfo> ParseDibHeader(std::span<const BYTE> dib, int heightFactor);

// The colour rows that `info` describes, opaque, top row first. The caller has checked that
// they lie within `dib`.
RgbaImage DecodePixels(std::span<const BYTE> dib, const DibInfo& info);

}  // namespace mx::user::detail
