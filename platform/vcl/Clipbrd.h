// VCL's clipboard object over Qt's clipboard, with the system's format
// numbers: CF_TEXT (text), CF_BITMAP (a picture; Qt offers it as image/png
// and the desktop's image targets) and formats a program registers by name
// (each a MIME type of its own, so they only have to match between our own
// processes). On the desktop this is the shared clipboard; on the offscreen
// platform the tests run on, a clipboard inside the process.
#pragma once
#include "platform/win32/WinTypes.h"

#include <QByteArray>
#include <QString>

class TBitmap;

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;

// A format number of 0xC000 or more for the name; the same name gives the
// same number in this process. 0 for an empty name.
UINT RegisterClipboardFormat(const QString& name);

class TClipboard {
public:
  bool HasFormat(UINT format) const;
  QString AsText() const;
  // Replaces the contents with the text.
  void SetAsText(const QString& text);
  // The picture on the clipboard (CF_BITMAP) into `bitmap`; false, and the
  // bitmap left as it was, when there is none or it cannot be read.
  bool GetBitmap(TBitmap& bitmap) const;
  // Replaces the contents with the picture; false when it has no pixels.
  bool SetBitmap(const TBitmap& bitmap);
  // Replaces the contents with a one-byte marker of a registered format:
  // only its presence means something.
  void SetMarker(UINT format);
  // Replaces the contents with `data` under a registered format; the data
  // under that format (empty when absent).
  void SetData(UINT format, const QByteArray& data);
  QByteArray GetData(UINT format) const;
  void Clear();
};

// The one clipboard object of the process.
TClipboard* Clipboard();
