// Page images and joining: which pages, whether the save dialog is shown,
// one joined image or one image per page, the files in the staging folder
// and the optional archive.
#include "output/uSaver.h"

#include "base/uAssert.h"
#include "base/uMiscUtils.h"
#include "base/uProgramServices.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "output/uImageJoiner.h"
#include "output/uSaverDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The save dialog's own default name of a joined picture.
const QString kDefaultJoinedName = QStringLiteral("concatenated_images");
// The range of the save dialog's spacing trackbar.
constexpr int kMinJoinGap = 0;
constexpr int kMaxJoinGap = 100;

void showProgress(const QString& text, int maximum) {
  if (TProgramServices* program = ol::programServices()) program->showProgress(text, maximum);
}
void stepProgress() {
  if (TProgramServices* program = ol::programServices()) program->stepProgress(1);
}
void hideProgress() {
  if (TProgramServices* program = ol::programServices()) program->hideProgress();
}

} // namespace

QString TSaver::getImageExtension() const { return pictureExtension(wizardIndex("cmbImageType")); }

int TSaver::wizardNumber(const char* name, int def) const {
  return StrToIntDef(wizardText(name).trimmed(), def);
}

void TSaver::encodePage(TEditForm* page, TMemoryStream& stream) {
  switch (wizardIndex("cmbImageType")) {
  case itPNG:
    page->savePNG(&stream);
    break;
  case itJPEG:
    page->saveJPEG(&stream, std::nullopt, std::clamp(wizardNumber("edtCompressionQ", 100), 1, 100));
    break;
  case itGIF:
    page->saveGIF(&stream);
    break;
  default:
    page->saveBMP(&stream);
    break;
  }
}

void TSaver::encodeJoined(std::unique_ptr<TBitmap> bitmap, TMemoryStream& stream) {
  std::unique_ptr<TGraphic> pGraphic;
  switch (wizardIndex("cmbImageType")) {
  case itPNG:
    pGraphic = std::make_unique<TPngImage>();
    break;
  case itJPEG: {
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->SetCompressionQuality(std::clamp(wizardNumber("edtCompressionQ", 100), 1, 100));
    pGraphic = std::move(jpeg);
    break;
  }
  case itGIF:
    pGraphic = std::make_unique<TGIFImage>();
    break;
  default:
    // The bitmap is its own picture.
    pGraphic = std::move(bitmap);
    break;
  }
  OL_ASSERT(pGraphic != NULL, "uSaver");
  if (bitmap) {
    pGraphic->AssignImage(bitmap->ToImage());
    bitmap.reset();
  }
  pGraphic->SaveToStream(stream);
}

bool TSaver::createImages(const QString& folder, QStringList& files) {
  files.clear();
  vStagedNames.clear();
  vStagedPages.clear();
  if (_pMainEditor)
    if (TEditForm* current = _pMainEditor->getCurrentEditForm()) current->resetEditingState();

  const std::vector<int> pages = selectedPages();
  const int n = static_cast<int>(pages.size());
  if (nMode == omSaveAs) {
    if (!prepareSaveAs()) return false;
  } else if (nMode == omExternalEditor || (nMode == omClipboard && n == 1)) {
    // The stored settings apply without the dialog.
  } else if (ol::output::saverDialogs().showSaveWizard(pSaveWizard.get()) != mrOk) {
    return false;
  }

  const bool pack = wizardChosen("chkPack");
  const QString extension = getImageExtension();
  // Each staged file with the page it shows (-1: the joined picture).
  std::vector<std::pair<QString, int>> written;
  const bool join = nMode == omClipboard || (n > 1 && wizardChosen("chkConcatImages"));
  if (join) {
    std::unique_ptr<TBitmap> pResultBmp = concatenateImages();
    if (!pResultBmp) {
      hideProgress();
      return false;
    }
    if (nMode == omClipboard) {
      const bool any = pResultBmp->Width() > 0 && pResultBmp->Height() > 0;
      const bool ok = any && Clipboard()->SetBitmap(*pResultBmp);
      hideProgress();
      // Nothing copied is never left unsaid: the clipboard keeps what it held.
      if (!ok)
        MessageBox(nullptr,
                   any ? QStringLiteral("The picture could not be put on the clipboard.")
                       : QStringLiteral("There is nothing to copy: the page holds no picture."),
                   QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
      return ok;
    }
    TMemoryStream stream;
    encodeJoined(std::move(pResultBmp), stream);
    QString name = ol::output::plainFileName(ol::output::lastPathComponent(wizardText("edtConcatFilename")));
    // An empty "Create a file:" box would make the hidden file ".png".
    if (name.trimmed().isEmpty()) name = kDefaultJoinedName;
    written.emplace_back(writeImageFile(stream, folder + name, extension), -1);
    stepProgress();
  } else {
    showProgress(QStringLiteral("Please wait: creating ..."), pack ? 2 * n : n);
    for (int index : pages) {
      stepProgress();
      TEditForm* pEditForm = pageAt(index);
      OL_ASSERT(pEditForm!=NULL, "uSaver");
      TMemoryStream stream;
      encodePage(pEditForm, stream);
      // An encoder that failed has said why and left the stream empty.
      if (stream.Size() > 0)
        written.emplace_back(writeImageFile(stream, folder + ol::output::plainFileName(captureName(index)), extension),
                             index);
    }
  }

  QString archive = folder + ol::output::plainFileName(ol::output::lastPathComponent(wizardText("edtZIPName")));
  // The name typed for a mailed archive is a name, not a file name: whoever
  // receives it must see a zip archive.
  if (nMode == omEMail && !archive.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
    archive += QStringLiteral(".zip");
  bool first = true;
  for (const auto& [path, page] : written) {
    if (path.isEmpty()) continue;
    if (!pack) {
      files << path;
      vStagedPages.push_back(page);
      continue;
    }
    stepProgress();
    // The archive starts afresh with the first entry actually added, so an
    // archive left by an earlier run never receives this run's entries.
    if (addToArchive(archive, path, first, QFileInfo(path).fileName())) first = false;
  }
  // An archive is delivered only when it holds something of this run.
  if (pack && !first) files << archive;
  hideProgress();
  return true;
}

std::unique_ptr<TBitmap> TSaver::concatenateImages() {
  const std::vector<int> pages = selectedPages();
  const int n = static_cast<int>(pages.size());
  if (nMode == omClipboard)
    showProgress(QStringLiteral("Please wait: copying data to clipboard..."), n);
  else
    showProgress(QStringLiteral("Please wait: concatenating images"), wizardChosen("chkPack") ? n + 2 : n + 1);

  TRect u(0, 0, 0, 0);
  bool any = false;
  for (int index : pages) {
    TEditForm* pEditor = pageAt(index);
    OL_ASSERT(pEditor!=NULL, "uSaver");
    TRect r;
    pEditor->getContentRect(r);
    if (r.Right <= r.Left || r.Bottom <= r.Top) continue;
    if (!any) {
      u = r;
      any = true;
    } else {
      u.Left = std::min(u.Left, r.Left);
      u.Top = std::min(u.Top, r.Top);
      u.Right = std::max(u.Right, r.Right);
      u.Bottom = std::max(u.Bottom, r.Bottom);
    }
  }
  const bool vertical = wizardIndex("cmbConcatWay") == 1;
  // The box may hold any number typed or stored; the gap is what the
  // dialog's spacing trackbar offers.
  const int gap = std::clamp(wizardNumber("edtSpacerWidth", 100), kMinJoinGap, kMaxJoinGap);
  const QImage* arrow =
      wizardChecked("chkDisplayPointers") ? (vertical ? &imgNextVert : &imgNextHoriz) : nullptr;
  TImageJoiner joiner(vertical, vertical ? u.Right - u.Left : u.Bottom - u.Top, gap, arrow);

  for (int index : pages) {
    stepProgress();
    TEditForm* pEditForm = pageAt(index);
    OL_ASSERT(pEditForm!=NULL, "uSaver");
    // A page without a picture adds nothing (and has no pixel to render).
    if (!pEditForm->hasPicture()) continue;
    std::unique_ptr<TBitmap> picture = pEditForm->renderToBitmap();
    if (!picture) {
      showOutOfResourcesError();
      continue;
    }
    if (!joiner.add(picture->ToImage())) {
      showOutOfResourcesError();
      return nullptr;
    }
  }
  auto result = std::make_unique<TBitmap>();
  result->SetPixelFormat(pf32bit);
  const QImage joined = joiner.result();
  if (!joined.isNull()) result->AssignImage(joined);
  return result;
}
