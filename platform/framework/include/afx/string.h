// SPDX-License-Identifier: MIT
// CString: the framework's narrow string, text in the ANSI code page (Windows-1252).
#pragma once

#include <string>

#include <windows.h>
#include <winuser.h>

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(LPCSTR text) : m_str(text != nullptr ? text : "") {}  // NOLINT: converts as the framework's does
  CString& operator=(const CString&) = default;
  CString& operator=(LPCSTR text) {
    m_str = text != nullptr ? text : "";
    return *this;
  }
  ~CString() = default;

  operator LPCSTR() const { return m_str.c_str(); }  // NOLINT: converts as the framework's does
  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty() ? TRUE : FALSE; }
  void Empty() { m_str.clear(); }
  char GetAt(int index) const { return m_str[static_cast<size_t>(index)]; }

  CString& operator+=(LPCSTR text) {
    if (text != nullptr) m_str += text;
    return *this;
  }
  CString& operator+=(const CString& text) {
    m_str += text.m_str;
    return *this;
  }
  CString& operator+=(char c) {
    m_str += c;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a) += b; }
  friend CString operator+(const CString& a, LPCSTR b) { return CString(a) += b; }
  friend CString operator+(LPCSTR a, const CString& b) { return CString(a) += b; }

  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CString& a, LPCSTR b) { return a.m_str == (b != nullptr ? b : ""); }
  friend bool operator==(LPCSTR a, const CString& b) { return b == a; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, LPCSTR b) { return !(a == b); }
  friend bool operator!=(LPCSTR a, const CString& b) { return !(b == a); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

  // The string resource `nID` of the program; false (and the string empty) when it is missing
  // or empty. The name reads LoadStringA after <winuser.h>, as in an ANSI Windows build.
  BOOL LoadString(UINT nID);

 private:
  std::string m_str;
};
