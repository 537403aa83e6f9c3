// VCL's shortcut values: the virtual-key code in the low byte, 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt.
#pragma once
#include <QString>
#include <cstdint>

using TShortCut = uint16_t;

constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

constexpr TShortCut ShortCut(int virtualKey, TShortCut modifiers) {
  return static_cast<TShortCut>((virtualKey & 0xFF) | (modifiers & (scShift | scCtrl | scAlt)));
}

// "Ctrl + Shift + Print Screen"; empty for scNone.
QString ShortCutToText(TShortCut shortCut);
