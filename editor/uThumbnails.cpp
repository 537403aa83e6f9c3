#include "editor/uThumbnails.h"

#include "annotation/uGraphUtils.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

#include <algorithm>

#include <QPainter>
#include <sys/resource.h>
#include <unistd.h>

std::function<void()> TThumbCreator::bodyHook;

QRect fitThumbnail(int W, int H, int w, int h) {
  if (w <= 0 || h <= 0) return QRect(0, 0, W, H);
  const TSize fitted = fitSize(w, h, W, H);
  return QRect((W - fitted.cx) / 2, (H - fitted.cy) / 2, fitted.cx, fitted.cy);
}

TThumbCreator::TThumbCreator(TEditForm* page, int thumbWidth, int thumbHeight)
    : pPage(page), nPageSerial(page->nSerial), nThumbWidth(thumbWidth), nThumbHeight(thumbHeight) {
  TRect r;
  page->getContentRect(r);
  if (r.Width() > 0 && r.Height() > 0) bOk = page->shareCanvas(r, source, content);
  worker = std::thread([this] { Execute(); });
}

TThumbCreator::~TThumbCreator() {
  if (worker.joinable()) worker.join();
}

namespace {
// `part` of `source` scaled smoothly (each thumbnail pixel the mean of the
// pixels it covers) to width x height, read in place.
QImage scaledPart(const QImage& source, const QRect& part, int width, int height) {
  const int bpp = source.depth() / 8;
  const QImage view(source.constScanLine(part.top()) + qsizetype(part.left()) * bpp, part.width(), part.height(),
                    source.bytesPerLine(), source.format());
  return view.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

void TThumbCreator::Execute() {
  // The lowest nice value rather than SCHED_IDLE: an idle-class thread gets
  // no CPU at all on a busy machine, and while it holds the allocator's lock
  // (it allocates, and frees on exit) the UI thread waits behind it.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  if (bodyHook) bodyHook();
  if (bOk) {
    QImage out(nThumbWidth, nThumbHeight, QImage::Format_RGB32);
    bOk = !out.isNull();
    if (bOk) {
      out.fill(Qt::white);
      const QRect at = fitThumbnail(nThumbWidth, nThumbHeight, content.width(), content.height());
      // Only what lies on the canvas is scaled; the rest stays white, in
      // proportion.
      const QRect part = content & source.rect();
      if (at.width() > 0 && at.height() > 0 && !part.isEmpty()) {
        const double sx = double(at.width()) / content.width(), sy = double(at.height()) / content.height();
        const QRect to(at.left() + qRound((part.left() - content.left()) * sx),
                       at.top() + qRound((part.top() - content.top()) * sy), std::max(1, qRound(part.width() * sx)),
                       std::max(1, qRound(part.height() * sy)));
        const QImage scaled = scaledPart(source, part, to.width(), to.height());
        bOk = !scaled.isNull();
        QPainter p(&out);
        p.drawImage(to.topLeft(), scaled);
      }
      thumb = out;
    }
  }
  // The canvas goes with the worker: the page may have moved on to pixels
  // of its own.
  source = QImage();
  bFinished.store(true, std::memory_order_release);
}

// ================================================================ the editor window's side

void TMainEditor::queueThumbnail(TEditForm* page) {
  if (!page) return;
  vThumbCreators.push_back(std::make_unique<TThumbCreator>(page, ilstThumbnails->Width(), ilstThumbnails->Height()));
}

void TMainEditor::tmrUpdateThumbnailsTimer(TObject*) {
  // Replacing an image would disturb a drag in the list.
  if (lvAnnotations->HasMouseCapture()) return;
  bool changed = false;
  for (auto it = vThumbCreators.begin(); it != vThumbCreators.end();) {
    TThumbCreator* job = it->get();
    if (!job->finished()) {
      ++it;
      continue;
    }
    const int i = indexOfEditForm(job->pPage);
    // The page the job was made for, not a later one at the same address.
    if (i >= 0 && job->bOk && vectEditForms[i]->nSerial == job->nPageSerial && !job->thumb.isNull()) {
      TBitmap bitmap;
      bitmap.AssignImage(job->thumb);
      bitmap.Canvas()->Brush->SetColor(static_cast<TColor>(0xC0C0C0));
      bitmap.Canvas()->FrameRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
      bitmap.SetPixelFormat(pf24bit);
      ilstThumbnails->Replace(i, &bitmap, nullptr);
      changed = true;
    }
    it = vThumbCreators.erase(it);
  }
  if (changed) lvAnnotations->RefreshImages();
  TEditForm* current = getCurrentEditForm();
  if (!current) return;
  for (const auto& job : vThumbCreators)
    if (job->pPage == current && job->nPageSerial == current->nSerial) return;
  // A page that has just come up gets its picture once it is on the screen,
  // not while the editor is still on its way there.
  if (isThumbnailDeferred(current)) return;
  if (current->takeThumbnailChange()) queueThumbnail(current);
}
