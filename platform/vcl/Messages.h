// VCL's message record: what a window procedure receives and answers.
#pragma once
#include "platform/win32/WinTypes.h"

using LRESULT = intptr_t;

constexpr UINT WM_USER = 0x0400;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};
