// SPDX-License-Identifier: MIT
// CIniSettings: the settings store over the profile file "mx.ini". It keeps no copy of any
// value; every read and write goes to the file.
#pragma once

#include <windows.h>

class CIniSettings {
 public:
  CIniSettings();
  virtual ~CIniSettings();

  // The card model index, "Typ" in section "Karte"; 0 when missing.
  int ReadCard();
  // The source index, "Input" in section "Quelle"; 0 when missing.
  int ReadInput();
  // Store the value; true when the profile service stored it.
  bool WriteCard(int nCard);
  bool WriteInput(int nInput);

 private:
  LPCSTR m_pszFile;
};
