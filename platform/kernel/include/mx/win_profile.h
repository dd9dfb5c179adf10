// SPDX-License-Identifier: MIT
// The private profile (ini file) functions.
//
// A bare file name (no '/') lives in the program's directory of the user's configuration home,
// $XDG_CONFIG_HOME/DIR/NAME, or $HOME/.config/DIR/NAME when XDG_CONFIG_HOME is unset, where the
// build names DIR; the directory is created by the first write. A name with a '/' is used as given.
// Section and key names match without regard to case; blanks around names and values are
// ignored; a value in matching quotes reads without them. A file of more than 16 MiB is no
// settings file: it is refused as one that cannot be read (ERROR_FILE_TOO_LARGE), and neither
// read nor written.
#pragma once

#include "mx/win_types.h"

// Copies the value of lpKeyName in section lpAppName (or lpDefault, trailing blanks removed,
// when the file, section or key is missing) into lpReturnedString, cut to nSize - 1 characters
// and a null; returns the number of characters copied. A null lpKeyName lists the section's
// key names, a null lpAppName the file's section names, each name null-terminated and the
// list ended by a second null; a list that does not fit, or fills the buffer to its last byte,
// is cut there and the result is nSize - 2. The last error tells a missing file
// (ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND for a missing directory) from one that is there
// and cannot be read (ERROR_ACCESS_DENIED for modes and for what is no regular file,
// ERROR_TOO_MANY_OPEN_FILES, ...; its path and reason also go to the debug channel), as
// Windows sets it; a file that was read leaves ERROR_SUCCESS.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);

// Stores lpString as lpKeyName in section lpAppName, creating the file, section and key where
// missing and keeping everything else in the file; a null lpString deletes the key, a null
// lpKeyName the whole section. The file is replaced atomically under a lock, so concurrent
// writers keep each other's changes and a crash leaves the old or the new file. Returns FALSE,
// with the file unchanged, when it cannot be written (read-only, unwritable directory, disk
// full, not a regular file).
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
