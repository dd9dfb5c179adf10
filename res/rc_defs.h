// SPDX-License-Identifier: MIT
// The Windows constants the resource script uses, for resource compilers that run without the
// platform's headers (windres on Linux). The resource script alone includes this file; C++
// code takes these names from the platform layer.
#pragma once

#ifndef RC_INVOKED
#error "rc_defs.h is for the resource script only; C++ code takes these names from <windows.h>"
#endif

#define LANG_GERMAN 0x07
#define SUBLANG_GERMAN 0x01

#define IDOK 1
#define IDCANCEL 2

// Window styles.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_VSCROLL 0x00200000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L

// Dialog styles.
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L

// Control styles.
#define BS_PUSHBUTTON 0x00L
#define BS_DEFPUSHBUTTON 0x01L
#define BS_GROUPBOX 0x07L
#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_BITMAP 0x0EL
#define SS_NOPREFIX 0x80L
#define SS_SUNKEN 0x1000L
#define CBS_DROPDOWNLIST 0x03L

// Atom of the predefined static control class. The CONTROL statement takes it as a number so
// that every resource compiler writes the atom, not the class name, into the template.
#define CLASS_STATIC 0x0082

#define DEFAULT_CHARSET 1

// Version resource.
#define VS_VERSION_INFO 1
#define VS_FFI_FILEFLAGSMASK 0x3FL
#define VOS__WINDOWS32 0x4L
#define VFT_APP 0x1L
#define VFT2_UNKNOWN 0x0L

// Dialog init data: the resource type, and the message each record sends (add a string to a
// combo box).
#define RT_DLGINIT 240
#define CB_ADDSTRING 0x0403
