// SPDX-License-Identifier: MIT
// Our stand-in for the application framework. Program code includes <afxwin.h> as on Windows.
#pragma once

#include <windows.h>
#include <winuser.h>

#include "afx/app.h"
#include "afx/msgmap.h"
#include "afx/string.h"
#include "afx/wnd.h"
#include "afxres.h"
