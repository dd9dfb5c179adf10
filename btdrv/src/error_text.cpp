// SPDX-License-Identifier: MIT
// BTDRV_ErrorText: the one piece of state the layer keeps outside a handle.
#include <cstdio>

#include "layer_internal.h"

char BTDRV_ErrorText[1024];

namespace btdrv {

void ClearErrorText() { BTDRV_ErrorText[0] = '\0'; }

void SetErrorText(const char* message) { std::snprintf(BTDRV_ErrorText, sizeof BTDRV_ErrorText, "%s", message); }

void TraceFailure(const char* pszCall) {
  char szLine[sizeof BTDRV_ErrorText + 128];
  std::snprintf(szLine, sizeof szLine, "BTDRV: %s: %s", pszCall, BTDRV_ErrorText);
  OutputDebugStringA(szLine);
}

}  // namespace btdrv
