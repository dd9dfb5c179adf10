// The start-up code: from the process's arguments to the Windows-style command line and on to
// AfxWinMain. main() is nothing but a call of StartProgram.
#pragma once

#include <string>

#include <windows.h>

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

// The process entry's work: builds and cuts the command line, then runs AfxWinMain.
int StartProgram(int argc, char** argv);

}  // namespace mx::framework
