// SPDX-License-Identifier: MIT
// One record of dialog init data (resource type 240), sent by the framework on both systems:
// neither dialog manager knows the type.
#pragma once

#include <cstddef>

#include <windows.h>

namespace mx::framework {

// Sends the record's message to control `controlId` of the dialog. The text is stored with its
// terminating zero; a record without one, or for a control the dialog lacks, is not sent.
void SendDlgInitRecord(HWND hDlg, WORD controlId, WORD message, const BYTE* data, std::size_t size);

}  // namespace mx::framework
