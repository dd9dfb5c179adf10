// SPDX-License-Identifier: MIT
// The calls that take their data from the program's resources: strings and dialog templates.
#include <algorithm>
#include <cstring>

#include "mx/window_system.h"
#include "window.h"

namespace mx::user {

ResourceId ResourceIdFromName(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return ResourceId::Number(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  ResourceId id;
  id.isNumber = false;
  // Resource names are matched without regard to case, as Windows stores them: in capitals.
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    id.text.push_back(static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  return id;
}

std::optional<DialogTemplate> FindDialogTemplate(LPCSTR name) {
  auto bytes = FindResourceData(ResourceId::Number(kRtDialog), ResourceIdFromName(name));
  if (!bytes) return std::nullopt;
  return ParseDialogTemplate(*bytes);
}

}  // namespace mx::user

using namespace mx::user;

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  static HINSTANCE__ program;
  return moduleName == nullptr ? &program : nullptr;
}

// The program is the only module a process has here, so every module handle names it.
int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  auto text = LoadResourceString(id);
  if (!text) return 0;
  const size_t n = std::min(text->size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  auto dialogTemplate = FindDialogTemplate(templateName);
  if (!dialogTemplate) return -1;
  return DialogBoxFromTemplate(*dialogTemplate, owner, proc, param);
}

HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  auto dialogTemplate = FindDialogTemplate(templateName);
  if (!dialogTemplate) return nullptr;
  return CreateDialogFromTemplate(*dialogTemplate, owner, proc, param);
}
