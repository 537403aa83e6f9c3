/*
 * Writes Qt values, annotations and their parts as readable text for test failure messages. Text
 * and bytes are quoted and share one escape routine; the printers for objects, annotations and
 * parts use the text printer for names and the rectangle printers for places. A part's message
 * ends with that of its owner, so it also tells which annotation it belongs to. Null pointers
 * print as NULL and are not followed.
 */
#include "tests/support/Printers.h"

#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"

#include <QMetaObject>
#include <QObject>
#include <QWidget>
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
  // Holds a backslash, an x, two digits and the terminator: 0x1B comes out as \x1B.
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  *out << hex;
}
} // namespace

namespace {
// Characters that would reach the terminal as controls rather than as text:
// C1 controls, and the bidirectional marks, embeddings, overrides and
// isolates that reorder the line around them.
bool isHiddenControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}
} // namespace

void printText(const QString& text, std::ostream* out) {
  *out << '"';
  // Goes by code points, not UTF-16 units, so that a character stored as a surrogate pair stays
  // whole.
  for (const char32_t c : text.toUcs4()) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      // The cast loses nothing, as the characters that take this branch are all below 0x80.
      escape(static_cast<unsigned char>(c), out);
    } else if (isHiddenControl(c)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%04X}", unsigned(c));
      *out << hex;
    } else {
      *out << QString::fromUcs4(&c, 1).toStdString();
    }
  }
  *out << '"';
}

void printBytes(const QByteArray& bytes, std::ostream* out) {
  *out << '"';
  // first() must not be asked for more bytes than there are, hence the minimum. Of 600 bytes, 512
  // are printed, and the note after the closing quote gives the 600.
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

void printObject(const QObject* object, std::ostream* out) {
  if (!object) {
    *out << "NULL";
    return;
  }
  *out << object->metaObject()->className();
  // The place stands in only for a widget without a name; another nameless object prints its class
  // alone.
  if (!object->objectName().isEmpty()) {
    *out << ' ';
    printText(object->objectName(), out);
  } else if (const auto* widget = qobject_cast<const QWidget*>(object)) {
    *out << " at ";
    PrintTo(widget->geometry(), out);
  }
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

void PrintTo(const TQKShape* shape, std::ostream* out) {
  if (!shape) {
    *out << "NULL";
    return;
  }
  *out << "annotation at ";
  PrintTo(shape->getMainRect(), out);
  if (const TTextObject* text = shape->getTextObject(); text && !text->getText().isEmpty()) {
    *out << " text ";
    ol::test::printers::printText(text->getText(), out);
  }
  if (!shape->getName().isEmpty()) {
    *out << " named ";
    ol::test::printers::printText(shape->getName(), out);
  }
}

void printPart(const TBasicObject* part, std::ostream* out) {
  if (!part) {
    *out << "NULL";
    return;
  }
  const TQKShape* owner = part->getOwner();
  const char* kind = "part";
  // The kind is found by comparing addresses with the owner's parts. Without an owner, or when
  // none matches, it stays "part".
  if (owner) {
    if (part == owner->getShapeObject())
      kind = "shape part";
    else if (part == owner->getTextObject())
      kind = "text part";
    else if (part == owner->getLineObject())
      kind = "line part";
    else if (part == owner->getNumberObject())
      kind = "number part";
    else if (part == owner->getFrameObject())
      kind = "frame part";
  }
  *out << kind << " at ";
  PrintTo(part->getRect(), out);
  if (owner) {
    *out << " of ";
    PrintTo(owner, out);
  }
}
