// SPDX-License-Identifier: MIT
#include "settings/ini_settings.h"

#include <cstdlib>
#include <string>

namespace {

// A destination of four characters: at most three characters of the stored text arrive, so a
// longer value reads as its first three characters.
int ReadNumber(LPCSTR pszSection, LPCSTR pszKey, LPCSTR pszFile) {
  char szValue[4];
  GetPrivateProfileStringA(pszSection, pszKey, "0", szValue, sizeof szValue, pszFile);
  return std::atoi(szValue);
}

// A failed write is reported, not hidden behind true.
bool WriteNumber(LPCSTR pszSection, LPCSTR pszKey, int nValue, LPCSTR pszFile) {
  char szValue[12];  // any 32-bit value with its sign and the terminating null
  _itoa(nValue, szValue, 10);
  return WritePrivateProfileStringA(pszSection, pszKey, szValue, pszFile) != FALSE;
}

// What the profile service leaves in the last error after a read that reached the file or found
// it missing. Windows documents ERROR_FILE_NOT_FOUND for a file that lacks the key as well, and
// a value cut to the buffer may leave ERROR_MORE_DATA; any other error is a file not read.
bool ReadReachedTheFile(DWORD dwError) {
  return dwError == ERROR_SUCCESS || dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND ||
         dwError == ERROR_MORE_DATA;
}

}  // namespace

CIniSettings::CIniSettings() : m_pszFile("mx.ini") {}

CIniSettings::~CIniSettings() = default;

bool CIniSettings::IsFileReadable() {
  char szValue[4];
  SetLastError(ERROR_SUCCESS);
  GetPrivateProfileStringA("Karte", "Typ", "", szValue, sizeof szValue, m_pszFile);
  const DWORD dwError = GetLastError();
  if (ReadReachedTheFile(dwError)) return true;
  const std::string line = std::string("CIniSettings: ") + m_pszFile + " is there but cannot be read (system error " +
                           std::to_string(dwError) + ")\n";
  OutputDebugStringA(line.c_str());
  return false;
}

int CIniSettings::ReadCard() { return ReadNumber("Karte", "Typ", m_pszFile); }

int CIniSettings::ReadInput() { return ReadNumber("Quelle", "Input", m_pszFile); }

bool CIniSettings::WriteCard(int nCard) { return WriteNumber("Karte", "Typ", nCard, m_pszFile); }

bool CIniSettings::WriteInput(int nInput) { return WriteNumber("Quelle", "Input", nInput, m_pszFile); }
