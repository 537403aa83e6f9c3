#include "platform/win32/CRandom.h"

#include <atomic>
#include <cstdint>

namespace ol::crt {
namespace {
// The generator's state is per process here (the run-time keeps it per
// thread); only the user-interface thread draws from it.
std::atomic<uint32_t> gState{1};
} // namespace

int rand() {
  uint32_t next = gState.load() * 214013u + 2531011u;
  gState.store(next);
  return static_cast<int>((next >> 16) & 0x7FFF);
}

void srand(unsigned seed) { gState.store(seed); }

} // namespace ol::crt
