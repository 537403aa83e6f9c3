// The window procedure of an add-in window that belongs to an object: the
// object comes with WM_CREATE, is kept in the window's user data and gets
// every message through its onMessage; its hWnd is set at creation and
// cleared when the window has gone. No C++ exception leaves a window
// procedure: a message whose handling failed answers 0.
#pragma once
#include "platform/win32/WindowMessages.h"

template <typename T> LRESULT windowObjectProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* object = static_cast<T*>(reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams);
    object->hWnd = window;
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
  }
  auto* object = reinterpret_cast<T*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (!object) return DefWindowProc(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) object->hWnd = nullptr;
  try {
    return object->onMessage(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}
