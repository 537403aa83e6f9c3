// How the tests' failure messages print Qt strings, byte arrays, colours and
// the VCL points and rectangles: as text, not as byte dumps. Google Test finds
// these by argument-dependent lookup in every unit that sees them; the build
// reads this header first in every unit of a program linking the test support
// (tests/CMakeLists.txt), so no test has to include it.
//
// TColor and QRgb are plain integers: they print as numbers, and no printer
// can be given to them without changing how every integer prints.
#pragma once
#include "platform/vcl/Types.h"

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <ostream>
#include <type_traits>

class QObject;
class TBasicObject;
class TQKShape;

namespace ol::test::printers {
// Quoted, with quotes, backslashes and control characters escaped (C0 as
// \n or \xNN, C1 and the bidirectional controls as \u{NNNN}); other
// characters as UTF-8, so that non-ASCII text reads as itself.
void printText(const QString& text, std::ostream* out);
// Quoted; bytes outside printable ASCII as \xNN. Long arrays are cut.
void printBytes(const QByteArray& bytes, std::ostream* out);
// As its class, with its name when it has one (else, a widget, where it
// stands in its parent).
void printObject(const QObject* object, std::ostream* out);
} // namespace ol::test::printers

inline void PrintTo(const QString& text, std::ostream* out) { ol::test::printers::printText(text, out); }
inline void PrintTo(const QByteArray& bytes, std::ostream* out) { ol::test::printers::printBytes(bytes, out); }
void PrintTo(const QColor& color, std::ostream* out);

inline void PrintTo(const TPoint& p, std::ostream* out) { *out << "TPoint(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const TSize& s, std::ostream* out) { *out << "TSize(" << s.cx << ", " << s.cy << ")"; }
inline void PrintTo(const TRect& r, std::ostream* out) {
  *out << "TRect(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ") " << r.Width() << "x"
       << r.Height();
}
inline void PrintTo(const QPoint& p, std::ostream* out) { *out << "QPoint(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QSize& s, std::ostream* out) { *out << "QSize(" << s.width() << ", " << s.height() << ")"; }
inline void PrintTo(const QRect& r, std::ostream* out) {
  *out << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << "x" << r.height() << ")";
}

// An annotation prints as its place, with its text and name when it has them;
// a widget or other object as its class and name. A pointer's value tells the
// reader nothing. What a failure prints is read then: compare annotations and
// widgets that are still alive (a deleted annotation is kept by the page's
// history).
void PrintTo(const TQKShape* shape, std::ostream* out);
inline void PrintTo(TQKShape* shape, std::ostream* out) { PrintTo(static_cast<const TQKShape*>(shape), out); }
// A part of an annotation (its shape, text, line, number or frame) as which
// part it is and its place, with its annotation's.
void printPart(const TBasicObject* part, std::ostream* out);
// These take over from Google Test's own printer, which prints the address,
// for every pointer to a class of parts or of QObject.
template <class T>
requires std::is_convertible_v<T*, const TBasicObject*>
void PrintTo(T* part, std::ostream* out) { printPart(part, out); }
template <class T>
requires std::is_convertible_v<T*, const QObject*>
void PrintTo(T* object, std::ostream* out) { ol::test::printers::printObject(object, out); }
