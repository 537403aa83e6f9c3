// Project files as the program reads them: a compound file (only those go
// to the project reader), its names, and every page stream decoded as a PNG
// with its annotation chunks read when it is one of the program's own. The
// pages are not made: the page loader harness covers that.
#include "app/uProgram.h"
#include "app/uProjectReader.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ol::fuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = ol::fuzz::asFile(data, size, QStringLiteral("project.qlp"));
  if (StgIsStorageFile(path) != S_OK) return 0;
  TProjectReader project;
  if (project.open(path) != TProjectReader::orOpened) return 0;
  QStringList names;
  for (const STATSTG& stream : project.nameStreams())
    project.readNames(stream, names);
  QByteArray bytes;
  for (const STATSTG& stream : project.pageStreams()) {
    if (!project.readPage(stream, bytes)) continue;
    try {
      QBuffer source(&bytes);
      source.open(QIODevice::ReadOnly);
      TPngImage png;
      png.LoadFromStream(source);
      if (TProgram::isNativePNG(png)) (void)readAnnotationChunks(png);
    } catch (const Exception&) {
    }
  }
  return 0;
}
