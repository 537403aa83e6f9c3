// 8-bit text of the "system code page" and wide text at the C boundary.
// The code page of this platform is the locale's, UTF-8; 8-bit input that is
// not valid UTF-8 is read as Windows-1252 so that files written elsewhere
// still read.
#pragma once
#include <QByteArray>
#include <QString>
#include <string>

namespace ol::text {

bool isValidUtf8(const char* data, qsizetype size);
inline bool isValidUtf8(const QByteArray& b) { return isValidUtf8(b.constData(), b.size()); }

// Windows-1252 to Unicode for one byte (undefined code points map to U+FFFD).
char16_t cp1252ToUnicode(unsigned char byte);
QString fromCp1252(const QByteArray& bytes);

// 8-bit text in the system code page: UTF-8, or Windows-1252 when the bytes
// are not valid UTF-8.
QString decodeAnsi(const QByteArray& bytes);
QString decodeAnsi(const char* data, qsizetype size = -1);
QByteArray encodeAnsi(const QString& text);

// Wide (UTF-16) text crossing a C boundary.
QString fromWide(const char16_t* text, qsizetype size = -1);
std::u16string toWide(const QString& text);

} // namespace ol::text
