// SPDX-License-Identifier: MIT
// Threads: CreateThread, WaitForSingleObject, GetExitCodeThread, GetCurrentThreadId, over
// pthreads. Thread handles live in the same handle table as channels; CloseHandle closes them.
#pragma once

#include "mx/win_device.h"
#include "mx/win_types.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u

// Starts lpStartAddress(lpParameter) on a new thread. Only dwCreationFlags 0 is supported
// (anything else fails); security attributes are ignored. Returns null on failure, as Windows.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId);

// Waits until the thread has returned (WAIT_OBJECT_0) or dwMilliseconds have passed
// (WAIT_TIMEOUT); INFINITE waits for good. Any handle that is not a thread gives WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// The routine's result once it has returned, STILL_ACTIVE before.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

// Nonzero and unique among the process's live threads.
DWORD GetCurrentThreadId();
