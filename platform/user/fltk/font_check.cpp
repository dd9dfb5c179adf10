// SPDX-License-Identifier: MIT
// Whether fontconfig knows any font. FLTK, finding none when it first draws text, prints its
// own two lines and ends the process with status 1, which this program's batch modes give for
// "no card"; asked first, the dialog ends as one that cannot be shown, with one line.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>

#include "widgets.h"

namespace mx::fltk {

bool FindsFonts(char* error, std::size_t errorSize) {
  FcConfig* config = FcConfigGetCurrent();  // loads the configuration FLTK's text would load
  const FcFontSet* fonts = config != nullptr ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
  if (fonts != nullptr && fonts->nfont > 0) return true;
  const char* file = std::getenv("FONTCONFIG_FILE");
  std::snprintf(error, errorSize, "cannot show the dialog: fontconfig finds no font (its configuration: %s)",
                file != nullptr && *file != '\0' ? file : "the system's");
  return false;
}

}  // namespace mx::fltk
