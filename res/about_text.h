// SPDX-License-Identifier: MIT
// Texts of our own in the dialogs and the version resource: where updates are published and the
// copyright notice. Shared by the resource script and the C++ code, so both say the same.
#pragma once

// Where updates are published. Short enough for the update line of the main dialog (122 dialog
// units, one line, after "Get updates at : ") and the About box's address line.
#define MX_WEB_ADDRESS "www.example.org"

// The update line of the main dialog: "Get updates at : " and the address (spelled out whole,
// as not every resource compiler joins adjacent literals).
#define MX_UPDATE_LINE "Get updates at : www.example.org"

// The About box's copyright line and the version resource's LegalCopyright: the year, no holder.
#define MX_COPYRIGHT "Copyright (C) 1999"

#ifndef RC_INVOKED
#include <string_view>
static_assert(std::string_view(MX_UPDATE_LINE) == std::string_view("Get updates at : " MX_WEB_ADDRESS),
              "the update line names the web address");
#endif
