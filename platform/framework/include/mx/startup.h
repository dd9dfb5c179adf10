// SPDX-License-Identifier: MIT
// The start-up code: from the command line to AfxWinMain. On Linux main() builds a Windows-style
// command line from argv (StartProgram); on Windows WinMain takes GetCommandLineA. Both meet in
// StartFromCommandLine.
#pragma once

#include <string>

#include <windows.h>
#include <winuser.h>

namespace mx::framework {

// Cuts the program name and the blanks behind it off a Windows command line, the way the
// Windows start-up code does: a name in double quotes runs to the closing quote (or the end),
// any other name to the first code of 0x20 or below; then codes 0x01 to 0x20 are skipped.
// Codes are compared unsigned, so bytes of 0x80 and above belong to the name. Returns a pointer
// into the same text; a null text gives an empty one.
LPSTR SkipProgramName(LPSTR lpCommandLine);

// The command line a Windows process would have been given: the program name in double quotes,
// then the arguments joined by single blanks. A program name can hold no double quote on
// Windows; one in argv[0] is dropped so that it cannot end the name early.
std::string BuildCommandLine(int argc, const char* const* argv);

// The program's file name without directory and extension, from the program name part of a
// command line ("C:\x\muxaphon.exe" and "/usr/bin/muxaphon" both give "muxaphon").
std::string ProgramTitle(const std::string& commandLine);

// The start-up parser both entries share: takes the default application name from the program
// name, cuts the name off the command line and runs AfxWinMain. The text must outlive the run.
int StartFromCommandLine(HINSTANCE hInstance, LPSTR lpCommandLine, int nCmdShow);

#if !defined(_WIN32)
// The Linux entry's work: builds the Windows-style command line from argv and starts with it.
int StartProgram(int argc, char** argv);
#endif

}  // namespace mx::framework
