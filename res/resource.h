// SPDX-License-Identifier: MIT
// Resource ids of the program, shared by the resource script and the C++ code.
#pragma once

#define IDC_STATIC (-1)

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN 102
#define IDR_MAINFRAME 128
#define IDB_BANNER 129

#define IDC_CARD 1001
#define IDC_SOURCE 1002
#define IDC_MUTE 1003
#define IDC_CHIPTYPE 1004
