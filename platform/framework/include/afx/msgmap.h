// SPDX-License-Identifier: MIT
// Message maps: a class's table of the messages it handles, searched from the most derived
// class to its bases. Each entry carries a small thunk that calls the handler with the
// arguments its message gives, so no member-function pointer casts are needed.
#pragma once

#include <windows.h>
#include <winuser.h>

class CCmdTarget;

typedef LRESULT (*AFX_PMSG_THUNK)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_*, 0 ends the table
  UINT nCode;     // WM_COMMAND: notification code
  UINT nID;       // WM_COMMAND: first and last control or command id
  UINT nLastID;
  AFX_PMSG_THUNK pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

class CObject {
 public:
  virtual ~CObject() = default;
};

class CCmdTarget : public CObject {
 public:
  virtual const AFX_MSGMAP* GetMessageMap() const;

  // The entry of this object's maps that handles the message, or null.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, WPARAM wParam) const;
  // Runs the mapped handler; false (and *pResult untouched) when the maps hold none.
  BOOL DispatchMappedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// ThisClass may go unused: a map with no entries of its own names no handler.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    [[maybe_unused]] typedef theClass ThisClass;                                    \
    typedef baseClass TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                       \
  { 0, 0, 0, 0, nullptr }                                                                       \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

#define AFX_COMMAND_ENTRY(code, id, memberFxn)                                        \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {                               \
     static_cast<ThisClass*>(pTarget)->memberFxn();                                   \
     return 0;                                                                        \
   }},

#define ON_COMMAND(id, memberFxn) AFX_COMMAND_ENTRY(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) AFX_COMMAND_ENTRY(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) AFX_COMMAND_ENTRY(CBN_SELCHANGE, id, memberFxn)

#define ON_WM_SYSCOMMAND()                                                                    \
  {WM_SYSCOMMAND, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
     static_cast<ThisClass*>(pTarget)->OnSysCommand(static_cast<UINT>(wParam), lParam);       \
     return 0;                                                                                \
   }},

#define ON_WM_PAINT()                                                      \
  {WM_PAINT, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(pTarget)->OnPaint();                          \
     return 0;                                                             \
   }},

#define ON_WM_QUERYDRAGICON()                                                               \
  {WM_QUERYDRAGICON, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {          \
     return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(pTarget)->OnQueryDragIcon()); \
   }},
