// SPDX-License-Identifier: MIT
// Included ahead of every source of the Windows build (-include): the device channel's three
// calls go to the program's device namespace first. A name the namespace does not hold, and a
// handle it did not give, are passed to kernel32 unchanged, so "\\.\WINDRVR.vxd" reaches a real
// kernel driver where no driver service is registered in the process.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

HANDLE WINAPI MxRoutedCreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                  DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL WINAPI MxRoutedDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                    LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                    LPOVERLAPPED lpOverlapped);
BOOL WINAPI MxRoutedCloseHandle(HANDLE hObject);

#define CreateFileA MxRoutedCreateFileA
#define DeviceIoControl MxRoutedDeviceIoControl
#define CloseHandle MxRoutedCloseHandle
