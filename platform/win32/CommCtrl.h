// The toolbar common control's notification records, as a toolbar built on
// Qt widgets sends them to its own window procedure.
#pragma once
#include "platform/win32/WindowMessages.h"

// The head of every WM_NOTIFY record.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

// The arrow of a drop-down button was pressed.
constexpr UINT TBN_DROPDOWN = static_cast<UINT>(-710);
// TBN_DROPDOWN's answer: the notification was handled.
constexpr LRESULT TBDDRET_DEFAULT = 0;
constexpr LRESULT TBDDRET_NODEFAULT = 1;

struct NMTOOLBAR {
  NMHDR hdr;
  int iItem = 0;
  RECT rcButton; // client coordinates of the toolbar
};
