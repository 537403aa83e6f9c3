// Picture files opened into an editor page on the program's own road: the
// whole program runs (its settings in a private folder, every question
// answered at once), each input is a file that TProgram::pageOfPicture
// makes a page of, as opening a file does (an annotated PNG of the
// program's own with its annotations live again, any other picture as it
// is), and the page is then rendered as showing and saving render it (its
// whole content) and given its list picture. The page is the harness's, not
// the editor window's: the controls made when a page is shown are the same
// for every file and would cost each run more than the rest (the one note
// each annotation then gets is held to the number of annotations a file
// may bring).
#include "app/uProgram.h"
#include "editor/uEditor.h"
#include "fuzz/FuzzSupport.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ol::fuzz::initProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file = ol::fuzz::withFixedCrcs(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  const QString path = ol::fuzz::asFile(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()),
                                        QStringLiteral("page.png"));
  try {
    const std::unique_ptr<TEditForm> page(_pProgram->pageOfPicture(path, false));
    if (!page) return 0;
    (void)page->makeThumbnail();
    (void)page->renderToBitmap();
  } catch (const Exception&) {
  }
  return 0;
}
