// The MD5 message digest (RFC 1321) fed in pieces: the Flickr client signs
// its requests with it.
#pragma once
#include <cstdint>

struct _TMD5Context {
  uint32_t count[2]; // bytes fed so far, low word first
  uint32_t state[4];
  uint8_t buffer[64];
};

void md5Init(_TMD5Context* context);
void md5Update(_TMD5Context* context, const uint8_t* input, uint32_t length);
// Pads, then writes the 16-byte digest; the context is not to be used again
// without md5Init.
void md5Final(uint8_t digest[16], _TMD5Context* context);
void md5Transform(_TMD5Context* context, const uint8_t block[64]);
