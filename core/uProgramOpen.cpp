// Opening picture files and project files as editor pages.
#include "core/uProgram.h"

#include "annotation/uGraphUtils.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/storage/Storage.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString kNamesStream = QStringLiteral("Editor Names.dat");
// No page's PNG comes near this; a larger stream is taken as damage.
constexpr uint64_t kMaxPageStream = uint64_t(512) << 20;
constexpr uint64_t kMaxNamesStream = uint64_t(16) << 20;
constexpr ULONG kPiece = 65535;

void errorBox(const QString& text) {
  MessageBox(nullptr, text, QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

QString noScreenshotsText(const QString& path) {
  return QStringLiteral("Error parsing : %1.\nThis file doesn`t contain Screenshots.").arg(path);
}

// A capture name from a file, held to the 250 characters the save allows a
// name (never cut inside a character).
QString boundedName(const QString& name) {
  constexpr qsizetype kMaxChars = 250;
  if (name.size() <= kMaxChars) return name;
  QString cut = name.left(kMaxChars);
  if (cut.back().isHighSurrogate()) cut.chop(1);
  return cut;
}

// The names in quotes, the first ten of them.
QString listOfNames(const QStringList& names) {
  constexpr qsizetype kShown = 10;
  QStringList quoted;
  for (qsizetype i = 0; i < std::min(names.size(), kShown); ++i)
    quoted << QLatin1Char('"') + names[i] + QLatin1Char('"');
  QString list = quoted.join(QStringLiteral(", "));
  if (names.size() > kShown) list += QStringLiteral(" and %1 more").arg(names.size() - kShown);
  return list;
}

// The platform's string-list text: lines split at CR LF, CR or LF (a last
// empty line dropped); 8-bit text of the system code page unless a
// byte-order mark says otherwise.
QStringList namesFromText(const QByteArray& bytes) {
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF"))
    text = QString::fromUtf8(bytes.mid(3));
  else if (bytes.startsWith("\xFF\xFE"))
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  else
    text = ol::text::decodeAnsi(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Page streams in ascending numeric order of their names (names that are
// not numbers after them, shorter names first), whatever order the storage
// library enumerates them in.
bool pageStreamBefore(const STATSTG& a, const STATSTG& b) {
  bool na = false, nb = false;
  const qulonglong va = a.pwcsName.toULongLong(&na);
  const qulonglong vb = b.pwcsName.toULongLong(&nb);
  if (na != nb) return na;
  if (na && va != vb) return va < vb;
  if (a.pwcsName.size() != b.pwcsName.size()) return a.pwcsName.size() < b.pwcsName.size();
  return a.pwcsName < b.pwcsName;
}

// The whole stream, read in pieces; false when it cannot be opened or read.
bool readStream(IStorage& storage, const STATSTG& element, uint64_t limit, QByteArray& bytes) {
  if (element.cbSize > limit) return false;
  std::unique_ptr<IStream> stream;
  if (FAILED(storage.OpenStream(element.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream))) return false;
  bytes.clear();
  bytes.reserve(static_cast<qsizetype>(element.cbSize));
  char piece[kPiece];
  for (;;) {
    ULONG n = 0;
    if (FAILED(stream->Read(piece, kPiece, &n))) return false;
    if (n == 0) break;
    if (static_cast<uint64_t>(bytes.size()) + n > limit) return false;
    bytes.append(piece, n);
  }
  return true;
}

} // namespace

bool TProgram::openFile(const QString& path, bool quiet) {
  // A compound file is opened only as a project.
  if (StgIsStorageFile(path) == S_OK) return openProject(path, quiet);
  return openPicture(path, quiet);
}

bool TProgram::isNativePNG(const TPngImage& png) {
  bool creator = false, version = false;
  for (const auto& chunk : png.Chunks()) {
    const auto* text = dynamic_cast<const TChunkzTXt*>(chunk.get());
    if (!text) continue;
    if (text->Keyword() == QLatin1String("CREATOR") && text->Text() == QLatin1String("ORDELUNE")) creator = true;
    if (text->Keyword() == QLatin1String("VERSION") && text->Text() == QLatin1String("1.8")) version = true;
  }
  return creator && version;
}

std::unique_ptr<TPngImage> TProgram::loadNativePNG(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  auto png = std::make_unique<TPngImage>();
  png->LoadFromStream(file);
  if (!isNativePNG(*png)) return nullptr;
  return png;
}

bool TProgram::openPicture(const QString& path, bool quiet) {
  const QFileInfo info(path);
  const QString extension = QLatin1Char('.') + info.suffix().toUpper();
  const QString name = info.completeBaseName();
  if (!quiet) {
    showProgress(QStringLiteral("Please wait: loading picture..."), 3);
    stepProgress(1);
  }
  if (extension == QLatin1String(".PNG")) {
    if (std::unique_ptr<TPngImage> png = loadNativePNG(path)) {
      const bool made = captureToEditor(name, png.get(), nullptr, QString(), QString(), false) != nullptr;
      png.reset();
      if (!quiet) {
        stepProgress(1);
        hideProgress();
      }
      return made;
    }
  }
  uint32_t transparent = 0;
  std::unique_ptr<TBitmap> bitmap = loadImageFile(path, transparent);
  if (!quiet) stepProgress(1);
  if (bitmap) {
    const bool made = captureToEditor(name, nullptr, std::move(bitmap), QString(), QString(), false) != nullptr;
    if (!quiet) {
      stepProgress(1);
      hideProgress();
    }
    if (made) return true;
  }
  if (!quiet) hideProgress();
  return false;
}

bool TProgram::openProject(const QString& path, bool quiet) {
  std::unique_ptr<IStorage> storage;
  if (FAILED(StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, storage))) {
    errorBox(QStringLiteral("Cannot open file: %1 for reading.").arg(path));
    return false;
  }
  std::unique_ptr<IEnumSTATSTG> enumerator;
  if (FAILED(storage->EnumElements(0, nullptr, 0, enumerator))) {
    errorBox(noScreenshotsText(path));
    return false;
  }
  std::vector<STATSTG> pageStreams;
  std::vector<STATSTG> nameStreams;
  STATSTG element;
  ULONG fetched = 0;
  int count = 0;
  while (enumerator->Next(1, &element, &fetched) == S_OK && fetched == 1) {
    ++count;
    if (element.type != STGTY_STREAM) continue;
    (element.pwcsName == kNamesStream ? nameStreams : pageStreams).push_back(element);
  }
  std::stable_sort(pageStreams.begin(), pageStreams.end(), pageStreamBefore);

  if (!quiet) showProgress(QStringLiteral("Please wait: loading project..."), count);
  // The names first: a page that cannot be opened is reported by its name.
  QStringList names;
  QByteArray bytes;
  for (const STATSTG& stream : nameStreams) {
    if (!quiet) stepProgress(1);
    if (readStream(*storage, stream, kMaxNamesStream, bytes)) names = namesFromText(bytes);
  }
  // How a page is called in a message: its capture name, or its stream's.
  const auto nameOf = [&](size_t ordinal) {
    const QString name =
        ordinal < static_cast<size_t>(names.size()) ? names[static_cast<qsizetype>(ordinal)] : QString();
    return boundedName(name.isEmpty() ? pageStreams[ordinal].pwcsName : name);
  };

  // Each page remembers the position of its own stream among the page
  // streams: the names pair with streams, so a stream that did not load
  // never moves a name onto another page.
  std::vector<std::pair<TEditForm*, size_t>> made;
  QStringList skipped;
  size_t notOpened = 0;
  int loaded = 0;
  for (size_t ordinal = 0; ordinal < pageStreams.size(); ++ordinal) {
    if (!quiet) stepProgress(1);
    // Every page takes memory: once it runs low, the rest stays unopened,
    // said once.
    if (isMemoryLow()) {
      notOpened = pageStreams.size() - ordinal;
      break;
    }
    const STATSTG& stream = pageStreams[ordinal];
    bool read = readStream(*storage, stream, kMaxPageStream, bytes);
    TPngImage png;
    if (read) {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      try {
        png.LoadFromStream(buffer);
      } catch (const Exception&) {
        read = false;
      }
    }
    if (!read) {
      skipped << nameOf(ordinal);
      continue;
    }
    ++loaded;
    if (TEditForm* page = captureToEditor(boundedName(stream.pwcsName), &png, nullptr, QString(), QString(), false))
      made.emplace_back(page, ordinal);
    else
      skipped << nameOf(ordinal);
  }

  if (_pMainEditor) {
    for (const auto& [page, ordinal] : made) {
      if (ordinal >= static_cast<size_t>(names.size())) continue;
      const auto& pages = _pMainEditor->vectEditForms;
      const auto at = std::find(pages.begin(), pages.end(), page);
      if (at != pages.end())
        _pMainEditor->setCaptureName(static_cast<int>(at - pages.begin()),
                                     boundedName(names[static_cast<qsizetype>(ordinal)]));
    }
  }
  enumerator.reset();
  storage.reset();
  if (!quiet) hideProgress();

  if (pageStreams.empty()) {
    errorBox(noScreenshotsText(path));
  } else if (!skipped.isEmpty()) {
    errorBox((made.empty() ? QStringLiteral("Error loading PNG.\nNo page of %1 could be opened: %2.")
                           : QStringLiteral("Error loading PNG.\nThese pages of %1 could not be opened and were "
                                            "skipped: %2."))
                 .arg(path, listOfNames(skipped)));
  }
  if (notOpened > 0)
    MessageBox(nullptr,
               QStringLiteral("System works at low memory.\n%1 of the %2 pages of %3 were not opened.")
                   .arg(notOpened)
                   .arg(pageStreams.size())
                   .arg(path),
               QStringLiteral("Warning"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
  return loaded > 0;
}
