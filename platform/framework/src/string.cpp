// SPDX-License-Identifier: MIT
#include "afx/string.h"

#include <vector>

#include "afx/wnd.h"

BOOL CString::LoadString(UINT nID) {
  // A string table entry's length is 16 bits, so this buffer never cuts one.
  std::vector<char> buffer(65536);
  const int length = ::LoadStringA(AfxGetResourceHandle(), nID, buffer.data(), static_cast<int>(buffer.size()));
  m_str.assign(buffer.data(), static_cast<size_t>(length));
  return length > 0 ? TRUE : FALSE;
}
