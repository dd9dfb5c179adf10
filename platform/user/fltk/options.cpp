// SPDX-License-Identifier: MIT
// FLTK's global options without its preference files. The first time an option is asked for
// (visible focus, tooltips, ...), FLTK reads /etc/fltk/fltk.org/fltk.prefs and
// ~/.fltk/fltk.org/fltk.prefs and writes both back, creating $HOME on the way; the program must
// write no file but its settings. So the options are set here, before FLTK asks, and FLTK is told
// they have been read. Fl keeps both private, with no setter that skips the files; an explicit
// instantiation may name private members, which is how they are reached.
#include <FL/Fl.H>

#include "widgets.h"

namespace mx::fltk {
namespace {

template <typename Tag, typename Tag::Type Member>
struct PrivateAccess {
  friend typename Tag::Type Reach(Tag) { return Member; }
};

struct OptionValues {
  using Type = unsigned char (*)[Fl::OPTION_LAST];
  friend Type Reach(OptionValues);
};
struct OptionsRead {
  using Type = unsigned char*;
  friend Type Reach(OptionsRead);
};

template struct PrivateAccess<OptionValues, &Fl::options_>;
template struct PrivateAccess<OptionsRead, &Fl::options_read_>;

}  // namespace

void SetOptionsWithoutPreferenceFiles() {
  unsigned char(&options)[Fl::OPTION_LAST] = *Reach(OptionValues{});
  // FLTK's own defaults, except that keyboard focus is always drawn (the dialogs are driven
  // from the keyboard as on Windows).
  options[Fl::OPTION_ARROW_FOCUS] = 0;
  options[Fl::OPTION_VISIBLE_FOCUS] = 1;
  options[Fl::OPTION_DND_TEXT] = 1;
  options[Fl::OPTION_SHOW_TOOLTIPS] = 1;
  options[Fl::OPTION_FNFC_USES_GTK] = 1;
  *Reach(OptionsRead{}) = 1;
}

}  // namespace mx::fltk
