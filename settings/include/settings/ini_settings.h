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
  // False when the settings file is there but cannot be read, so that the values read are
  // only the defaults (the reason goes to the debug channel); true when it was read or is
  // missing, where the defaults are meant.
  bool IsFileReadable();
  // Store the value; true when the profile service stored it.
  bool WriteCard(int nCard);
  bool WriteInput(int nInput);
  // The settings file's name as the profile service is given it.
  LPCSTR FileName() const { return m_pszFile; }

 private:
  LPCSTR m_pszFile;
};
