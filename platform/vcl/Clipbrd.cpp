/*
 * Serves text, pictures and named private data from Qt's clipboard under VCL's format numbers. The
 * object keeps no state: a call fetches Qt's clipboard through board() and does nothing, or
 * reports nothing found, when there is no application object. A registered number is turned back
 * into its name and from that into a MIME type, so a name must be registered in this process
 * before data can be stored or found under its number.
 */
#include "platform/vcl/Clipbrd.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <map>

namespace {

constexpr UINT kFirstRegistered = 0xC000;

std::map<QString, UINT>& registered() {
  static std::map<QString, UINT> formats;
  return formats;
}

// A MIME type of our own for a registered name: letters and digits kept,
// everything else a hyphen.
QString mimeOf(UINT format) {
  // The map is keyed by name, so a number is found by walking it. "My Data_1" gives
  // application/x-clipboard-format-my-data-1; an unregistered number gives an empty string, which
  // the callers take as "no such format".
  for (const auto& [name, id] : registered()) {
    if (id != format) continue;
    QString token;
    for (QChar ch : name.toLower())
      token += (ch.isLetterOrNumber() && ch.unicode() < 128) ? ch : QLatin1Char('-');
    return QStringLiteral("application/x-clipboard-format-") + token;
  }
  return QString();
}

QClipboard* board() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }

} // namespace

UINT RegisterClipboardFormat(const QString& name) {
  if (name.isEmpty()) return 0;
  auto& formats = registered();
  const auto it = formats.find(name);
  if (it != formats.end()) return it->second;
  // Entries are not removed, so the map's size is the next free offset: the first name gets
  // 0xC000, the second 0xC001.
  const UINT id = kFirstRegistered + static_cast<UINT>(formats.size());
  formats.emplace(name, id);
  return id;
}

bool TClipboard::HasFormat(UINT format) const {
  QClipboard* cb = board();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  if (!data) return false;
  switch (format) {
  case CF_TEXT:
    return data->hasText();
  case CF_BITMAP:
    return data->hasImage();
  default: {
    const QString mime = mimeOf(format);
    return !mime.isEmpty() && data->hasFormat(mime);
  }
  }
}

// Text is read with its lines ending in CR LF, as the edit controls give
// theirs, whatever ending the program that put it there used; it is put there
// with the plain line feeds other programs here expect.
QString TClipboard::AsText() const {
  QClipboard* cb = board();
  return cb ? ol::vcl::toCrLf(ol::vcl::fromCrLf(cb->text())) : QString();
}

void TClipboard::SetAsText(const QString& text) {
  if (QClipboard* cb = board()) cb->setText(ol::vcl::fromCrLf(text));
}

bool TClipboard::GetBitmap(TBitmap& bitmap) const {
  QClipboard* cb = board();
  if (!cb) return false;
  const QImage image = cb->image();
  if (image.isNull()) return false;
  // RGB32 drops any alpha channel the picture had.
  bitmap.AssignImage(image.convertToFormat(QImage::Format_RGB32));
  return true;
}

bool TClipboard::SetBitmap(const TBitmap& bitmap) {
  QClipboard* cb = board();
  const QImage image = bitmap.ToImage();
  if (!cb || image.isNull() || image.width() <= 0 || image.height() <= 0) return false;
  cb->setImage(image);
  return true;
}

void TClipboard::SetMarker(UINT format) { SetData(format, QByteArray(1, '\0')); }

void TClipboard::SetData(UINT format, const QByteArray& bytes) {
  QClipboard* cb = board();
  const QString mime = mimeOf(format);
  if (!cb || mime.isEmpty()) return;
  // setMimeData takes ownership, so the object is made after the checks and not deleted here.
  auto* data = new QMimeData;
  data->setData(mime, bytes);
  cb->setMimeData(data);
}

QByteArray TClipboard::GetData(UINT format) const {
  QClipboard* cb = board();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  const QString mime = mimeOf(format);
  // Stored empty data also reads as an empty array; HasFormat tells the two cases apart.
  if (!data || mime.isEmpty() || !data->hasFormat(mime)) return {};
  return data->data(mime);
}

void TClipboard::Clear() {
  if (QClipboard* cb = board()) cb->clear();
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}
