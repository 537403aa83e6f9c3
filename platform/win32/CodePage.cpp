/*
 * Turns 8-bit text of uncertain encoding into QString, and QString into UTF-8 or UTF-16.
 * decodeAnsi tests the whole input first, so a single malformed sequence makes all of it read as
 * Windows-1252, one character per byte. Encoding knows only UTF-8, so text that was read as
 * Windows-1252 may be written back as different bytes.
 */
#include "platform/win32/CodePage.h"

#include <cstring>

namespace ol::text {

bool isValidUtf8(const char* data, qsizetype size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  qsizetype i = 0;
  while (i < size) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    // 0xC0 and 0xC1 could only begin overlong forms, so two-byte sequences need no check further
    // down.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else
      return false;
    // A sequence cut off by the end is invalid, and p[i + k] stays inside the data.
    if (i + extra > size - 1) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

char16_t cp1252ToUnicode(unsigned char b) {
  static constexpr char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  // Outside 0x80 to 0x9F the byte is the code point: 0xE9 is U+00E9.
  if (b >= 0x80 && b < 0xA0) return high[b - 0x80];
  return b;
}

QString fromCp1252(const QByteArray& bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  auto* d = reinterpret_cast<char16_t*>(out.data());
  for (qsizetype i = 0; i < bytes.size(); ++i)
    d[i] = cp1252ToUnicode(static_cast<unsigned char>(bytes[i]));
  return out;
}

QString decodeAnsi(const QByteArray& bytes) {
  return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : fromCp1252(bytes);
}

QString decodeAnsi(const char* data, qsizetype size) {
  if (!data) return {};
  if (size < 0) size = static_cast<qsizetype>(std::strlen(data));
  // The array borrows the caller's bytes without copying; the decoded string has its own.
  return decodeAnsi(QByteArray::fromRawData(data, size));
}

QByteArray encodeAnsi(const QString& text) { return text.toUtf8(); }

QString fromWide(const char16_t* text, qsizetype size) {
  if (!text) return {};
  return QString::fromUtf16(text, size);
}

std::u16string toWide(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

} // namespace ol::text
