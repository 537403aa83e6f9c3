#include "tests/support/Printers.h"

#include <cstdio>

namespace ol::test::printers {
namespace {
// The longest byte array printed whole; a picture's bytes in full would bury
// the message.
constexpr qsizetype kMaxBytes = 512;

void escape(unsigned char c, std::ostream* out) {
  switch (c) {
  case '"': *out << "\\\""; return;
  case '\\': *out << "\\\\"; return;
  case '\n': *out << "\\n"; return;
  case '\r': *out << "\\r"; return;
  case '\t': *out << "\\t"; return;
  default: break;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  *out << hex;
}
} // namespace

void printText(const QString& text, std::ostream* out) {
  *out << '"';
  for (const char c : text.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"' || c == '\\')
      escape(u, out);
    else
      *out << c;
  }
  *out << '"';
}

void printBytes(const QByteArray& bytes, std::ostream* out) {
  *out << '"';
  for (const char c : bytes.first(std::min(bytes.size(), kMaxBytes))) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\')
      escape(u, out);
    else
      *out << c;
  }
  *out << '"';
  if (bytes.size() > kMaxBytes) *out << "... (" << bytes.size() << " bytes)";
}
} // namespace ol::test::printers

void PrintTo(const QColor& color, std::ostream* out) {
  if (!color.isValid()) {
    *out << "QColor(invalid)";
    return;
  }
  *out << "QColor(" << color.name(QColor::HexArgb).toStdString();
  // Colours of other specs compare unequal to the same RGB value: say which.
  if (color.spec() != QColor::Rgb) *out << ", spec " << int(color.spec());
  *out << ")";
}
