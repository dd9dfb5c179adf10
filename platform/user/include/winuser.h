// Our stand-in for the Windows user-interface services: messages, windows, controls, menus,
// icons and resources. Program code includes it through <afxwin.h>, as on Windows.
#pragma once

#include <windows.h>

// Window messages the program and the framework use.
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUERYDRAGICON 0x0037u
#define WM_ICONERASEBKGND 0x0027u
#define WM_SETICON 0x0080u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u

// Notification codes in the high word of a WM_COMMAND's first parameter.
#define BN_CLICKED 0u
#define CBN_SELCHANGE 1u

#define IDOK 1
#define IDCANCEL 2
