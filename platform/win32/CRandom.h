// The C run-time's pseudo-random numbers: 15-bit results from the linear
// congruential generator the platform's run-time uses, seeded with 1 until
// srand is called. A test seeds it to get a known sequence.
#pragma once

namespace ol::crt {
constexpr int RAND_MAX_VALUE = 0x7FFF;
int rand();
void srand(unsigned seed);
} // namespace ol::crt
