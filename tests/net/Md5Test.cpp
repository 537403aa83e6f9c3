// The digest against RFC 1321's suite, the block-boundary lengths, and
// Qt's MD5 on random inputs fed in random pieces.
#include "net/uMD5.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <random>

namespace {

// Hashes the same bytes either in one update or in one update per byte, which makes the context
// carry partial blocks between calls. Both ways must give the same 32 lowercase hex digits.
QByteArray digestOf(const QByteArray& data, bool byteByByte) {
  _TMD5Context context;
  md5Init(&context);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  // Empty input makes no update call at all in the byte loop, but one call of length 0 in the
  // other branch.
  if (byteByByte)
    for (qsizetype i = 0; i < data.size(); ++i)
      md5Update(&context, bytes + i, 1);
  else
    md5Update(&context, bytes, static_cast<uint32_t>(data.size()));
  uint8_t digest[16];
  md5Final(digest, &context);
  return QByteArray(reinterpret_cast<const char*>(digest), 16).toHex();
}

QByteArray oracle(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex(); }

} // namespace

TEST(Md5, ReproducesTheRfcSuiteInOneCallAndByteByByte) {
  const struct {
    const char* input;
    const char* digest;
  } suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : suite)
    for (bool byteByByte : {false, true})
      EXPECT_EQ(digestOf(QByteArray(c.input), byteByByte), QByteArray(c.digest)) << c.input << byteByByte;
}

TEST(Md5, LengthsAroundTheBlockBoundaryPadCorrectly) {
  // Padding adds one marker byte and an 8-byte length. 55 + 9 = 64 just fills a block, while 56
  // needs a second one; 119 and 120 repeat this one block later. At 64 and 128 the padding takes a
  // block of its own.
  for (int length : {55, 56, 63, 64, 65, 119, 120, 128}) {
    const QByteArray data(length, 'q');
    EXPECT_EQ(digestOf(data, false), oracle(data)) << length;
    EXPECT_EQ(digestOf(data, true), oracle(data)) << length;
  }
}

TEST(Md5, RandomInputsInRandomPiecesMatchQt) {
  // The fixed seed gives the same inputs and pieces on each run, so a failing round can be
  // repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 50; ++round) {
    QByteArray data(static_cast<int>(random() % 3000), '\0');
    for (char& ch : data)
      ch = static_cast<char>(random());
    _TMD5Context context;
    md5Init(&context);
    qsizetype at = 0;
    while (at < data.size()) {
      // Pieces run from 0 to 149 bytes, so a call may add nothing, or complete a partial block and
      // cover another whole one. The minimum cuts the last piece to what is left.
      const qsizetype piece = std::min<qsizetype>(random() % 150, data.size() - at);
      md5Update(&context, reinterpret_cast<const uint8_t*>(data.constData() + at), static_cast<uint32_t>(piece));
      at += piece;
    }
    uint8_t digest[16];
    md5Final(digest, &context);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(digest), 16).toHex(), oracle(data)) << round;
  }
}
