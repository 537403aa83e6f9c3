#include "net/uMD5.h"

#include <cstring>

namespace {

uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

#define STEP(f, a, b, c, d, x, s, t) a = b + rotl(a + f(b, c, d) + (x) + (t), s)

} // namespace

void md5Init(_TMD5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void md5Transform(_TMD5Context* context, const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
           static_cast<uint32_t>(block[i * 4 + 2]) << 16 | static_cast<uint32_t>(block[i * 4 + 3]) << 24;
  uint32_t a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3];
  STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
  STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
  STEP(F, c, d, a, b, x[2], 17, 0x242070db);
  STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
  STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
  STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
  STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
  STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
  STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
  STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
  STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
  STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
  STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
  STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
  STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
  STEP(F, b, c, d, a, x[15], 22, 0x49b40821);
  STEP(G, a, b, c, d, x[1], 5, 0xf61e2562);
  STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
  STEP(G, c, d, a, b, x[11], 14, 0x265e5a51);
  STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  STEP(G, a, b, c, d, x[5], 5, 0xd62f105d);
  STEP(G, d, a, b, c, x[10], 9, 0x02441453);
  STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681);
  STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6);
  STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
  STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87);
  STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
  STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905);
  STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
  STEP(G, c, d, a, b, x[7], 14, 0x676f02d9);
  STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);
  STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
  STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
  STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
  STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
  STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
  STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
  STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
  STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
  STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
  STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
  STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
  STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
  STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
  STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
  STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
  STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);
  STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
  STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
  STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
  STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
  STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
  STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
  STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
  STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
  STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
  STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
  STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
  STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
  STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
  STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
  STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);
  context->state[0] += a;
  context->state[1] += b;
  context->state[2] += c;
  context->state[3] += d;
}

void md5Update(_TMD5Context* context, const uint8_t* input, uint32_t length) {
  if (length == 0) return;
  uint32_t used = context->count[0] & 63;
  context->count[0] += length;
  if (context->count[0] < length) ++context->count[1];
  uint32_t offset = 0;
  if (used > 0) {
    const uint32_t room = 64 - used;
    if (length < room) {
      std::memcpy(context->buffer + used, input, length);
      return;
    }
    std::memcpy(context->buffer + used, input, room);
    md5Transform(context, context->buffer);
    offset = room;
  }
  for (; offset + 64 <= length; offset += 64)
    md5Transform(context, input + offset);
  std::memcpy(context->buffer, input + offset, length - offset);
}

void md5Final(uint8_t digest[16], _TMD5Context* context) {
  const uint32_t low = context->count[0], high = context->count[1];
  // The length in bits, little-endian.
  uint8_t bits[8];
  const uint32_t bitsLow = low << 3, bitsHigh = (high << 3) | (low >> 29);
  for (int i = 0; i < 4; ++i) {
    bits[i] = static_cast<uint8_t>(bitsLow >> (8 * i));
    bits[i + 4] = static_cast<uint8_t>(bitsHigh >> (8 * i));
  }
  static const uint8_t padding[64] = {0x80};
  const uint32_t used = low & 63;
  md5Update(context, padding, used < 56 ? 56 - used : 120 - used);
  md5Update(context, bits, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k)
      digest[i * 4 + k] = static_cast<uint8_t>(context->state[i] >> (8 * k));
}
