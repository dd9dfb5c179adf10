// SPDX-License-Identifier: MIT
// The calling thread's last error, as kernel32 keeps it, and the codes our services set.
#pragma once

#include "mx/win_types.h"

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_READ_FAULT 30u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_FILE_TOO_LARGE 223u
#define ERROR_MORE_DATA 234u

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
