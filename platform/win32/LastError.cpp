/*
 * Keeps one error code per thread, zero until that thread sets it.
 */
#include "platform/win32/LastError.h"

namespace {
thread_local DWORD tLastError = 0;
}

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }
