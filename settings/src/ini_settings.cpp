// SPDX-License-Identifier: MIT
#include "settings/ini_settings.h"

#include <cstdlib>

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

}  // namespace

CIniSettings::CIniSettings() : m_pszFile("mx.ini") {}

CIniSettings::~CIniSettings() = default;

int CIniSettings::ReadCard() { return ReadNumber("Karte", "Typ", m_pszFile); }

int CIniSettings::ReadInput() { return ReadNumber("Quelle", "Input", m_pszFile); }

bool CIniSettings::WriteCard(int nCard) { return WriteNumber("Karte", "Typ", nCard, m_pszFile); }

bool CIniSettings::WriteInput(int nInput) { return WriteNumber("Quelle", "Input", nInput, m_pszFile); }
