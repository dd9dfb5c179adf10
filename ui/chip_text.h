// SPDX-License-Identifier: MIT
// The chip line of the main dialog.
#pragma once

// "BT 848", "BT 849", "BT 878" or "BT 879" for chip types 1 to 4; "Failed" for every other
// value, no chip (0) included.
const char* ChipTypeText(int nChipType);
