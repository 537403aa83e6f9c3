// The project file: every page's annotated PNG in a stream of a compound
// file, named by the page's position, and the capture names in the stream
// "Editor Names.dat".
#include "output/uSaver.h"

#include "base/uAssert.h"
#include "base/uProgramServices.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/storage/Storage.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/CodePage.h"

namespace {

// Create, exclusive, write: an existing file or stream of the name is replaced.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE;
static_assert(kCreateMode == 0x1011);
constexpr ULONG kPiece = 65535;

bool writeInPieces(IStream& stream, const char* data, qsizetype size) {
  for (qsizetype at = 0; at < size; at += kPiece) {
    const ULONG n = static_cast<ULONG>(std::min<qsizetype>(kPiece, size - at));
    ULONG written = 0;
    if (FAILED(stream.Write(data + at, n, &written)) || written != n) return false;
  }
  return true;
}

} // namespace

bool TSaver::saveProject() {
  if (dlgSaveProjectAs.FileName.isEmpty() && !dlgSaveProjectAs.Execute(this)) return false;
  const QString path = dlgSaveProjectAs.FileName;
  const QString failure = QStringLiteral("Cannot create file: %1 for writing.").arg(path);

  std::unique_ptr<IStorage> storage;
  if (FAILED(StgCreateDocfile(path, kCreateMode, 0, storage))) {
    MessageBox(nullptr, failure, QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  const int count = pageCount();
  if (TProgramServices* program = ol::programServices()) program->showProgress(QStringLiteral("Please wait: saving the project..."), count);

  QStringList names;
  // The pages left out, each with its position, its name and why.
  QStringList missing;
  int written = 0;
  bool complete = true;
  for (int i = 0; i < count; ++i) {
    if (TProgramServices* program = ol::programServices()) program->stepProgress(1);
    TEditForm* pEditor = pageAt(i);
    OL_ASSERT(pEditor!=NULL, "uSaver");
    const QString page = QStringLiteral("page %1 \"%2\"").arg(i + 1).arg(captureName(i));
    // A page without a picture has no PNG to be: it is named below rather
    // than refused in a box of its own.
    if (!pEditor->hasPicture()) {
      missing << page + QStringLiteral(": it holds no picture");
      continue;
    }
    TMemoryStream png;
    pEditor->savePNG(&png);
    // A page that did not encode has said why; it gets no stream and no name.
    if (png.Size() == 0) {
      missing << page + QStringLiteral(": its picture could not be encoded");
      continue;
    }
    names << captureName(i);
    std::unique_ptr<IStream> stream;
    if (FAILED(storage->CreateStream(QString::number(i), kCreateMode, 0, 0, stream)) ||
        !writeInPieces(*stream, png.Memory(), png.Size())) {
      complete = false;
      break;
    }
    ++written;
  }
  // A file without a page cannot be opened again: the old file (if any)
  // stays as it was.
  const bool empty = complete && written == 0 && count > 0;
  if (empty) {
    storage->Revert();
  } else {
    if (!writeNames(storage.get(), names)) complete = false;
    // The file is complete only once the storage is committed; a full disk
    // shows here.
    if (FAILED(storage->Commit(STGC_DEFAULT))) complete = false;
  }
  storage.reset();

  if (TProgramServices* program = ol::programServices()) program->hideProgress();
  if (_pMainEditor) _pMainEditor->Show();
  // Missing pages are never reported as saved.
  if (!complete) {
    MessageBox(nullptr, failure, QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  if (empty) {
    MessageBox(nullptr,
               QStringLiteral("The project was not saved: none of its pages could be written.\n\n%1.")
                   .arg(missing.join(QStringLiteral(";\n"))),
               QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  if (!missing.isEmpty()) {
    MessageBox(nullptr,
               QStringLiteral("The project %1 was saved without these pages:\n\n%2.\n\nThe pages left out are still open in the "
                              "editor.")
                   .arg(path, missing.join(QStringLiteral(";\n"))),
               QStringLiteral("Warning"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    return false;
  }
  return true;
}

bool TSaver::writeNames(IStorage* storage, const QStringList& names) {
  std::unique_ptr<IStream> stream;
  if (!storage || FAILED(storage->CreateStream(QStringLiteral("Editor Names.dat"), kCreateMode, 0, 0, stream)))
    return false;
  QByteArray text;
  for (QString name : names) {
    // One name per line: a line break inside a name would move every later
    // name onto the wrong page.
    for (QChar& c : name)
      if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    text += ol::text::encodeAnsi(name) + "\r\n";
  }
  return writeInPieces(*stream, text.constData(), text.size());
}
