// Module handles of this platform: the load address of a shared library (or
// of the program), as an instance handle is on Windows.
#pragma once
#include <QString>

using HMODULE = void*;
using HINSTANCE = void*;

namespace ol::win {
// The module that contains `address` (a function or object of it), or null.
HMODULE moduleOfAddress(const void* address);
} // namespace ol::win

// The module's full path; empty when the handle names no loaded module.
QString GetModuleFileName(HMODULE module);
