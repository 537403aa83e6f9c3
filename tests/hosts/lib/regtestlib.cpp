// Registration entry points that record their calls in the file named by
// REGTEST_FILE and fail when REGTEST_FAIL is set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
int32_t record(const char* what) {
  if (const char* path = std::getenv("REGTEST_FILE")) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", what);
      std::fclose(f);
    }
  }
  return std::getenv("REGTEST_FAIL") ? static_cast<int32_t>(0x80004005u) : 0;
}
} // namespace

extern "C" int32_t DllRegisterServer() { return record("register"); }
extern "C" int32_t DllUnregisterServer() { return record("unregister"); }
