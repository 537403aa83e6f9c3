// Memory of a tall page: a 1920x20000 capture is shown, then five bitmap
// operations on 400x400 areas are applied (blur, black-and-white, invert,
// interlace, blank) and all five undone. The page needs the captured
// picture, the edited picture and the canvas; the target is a peak growth
// of at most 3.2 times the picture's size, and the undo must bring back the
// captured pixels exactly.
//
// Each run happens in a child process (bench/support/PeakMemory.h), so the
// figure is the page's alone.
#include "annotation/gblur2.h"
#include "annotation/uGraphUtils.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "bench/support/PageSeams.h"
#include "bench/support/PeakMemory.h"
#include "editor/uEditor.h"
#include "platform/vcl/StdCtrls.h"

#include <QCryptographicHash>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 20000;

QByteArray hashOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(rgb.constBits()), rgb.sizeInBytes()),
                                  QCryptographicHash::Sha1);
}

// A long web page: bands of text-like lines.
std::unique_ptr<TBitmap> tallPage() {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(kWidth, kHeight);
  QPainter p(&bitmap->Image());
  for (int y = 0; y < kHeight; y += 400) {
    p.fillRect(0, y, kWidth, 400, QColor::fromHsv((y / 400) * 7 % 360, 40, 250));
    for (int line = 0; line < 20; ++line)
      p.fillRect(60, y + 10 + line * 19, 900 + (line * 37) % 700, 9, Qt::black);
  }
  return bitmap;
}

// What the selection tool bar does for an effect: the area's pixels, changed,
// kept as the operation's patch.
TBmpOperation effect(TEditForm& page, TRect area, int kind) {
  auto patch = std::make_unique<TBitmap>();
  patch->SetHandleType(bmDIB);
  patch->SetSize(area.Width(), area.Height());
  BitBlt(patch->Canvas()->Handle(), 0, 0, area.Width(), area.Height(), page.pDisplayBmp->Canvas()->Handle(), area.Left,
         area.Top, SRCCOPY);
  switch (kind) {
  case boBlur:
    patch->SetPixelFormat(pf24bit);
    GBlur(patch.get(), 2.2);
    patch->SetPixelFormat(pfDevice);
    break;
  case boBlackAndWhite:
    makeGrayscale(patch.get());
    break;
  case boInvert:
    invertColors(patch.get());
    break;
  default:
    interlaceBitmap(patch.get());
    break;
  }
  return TBmpOperation(area, static_cast<int8_t>(kind), std::move(patch));
}

struct Figures {
  long imageKb = 0;
  long growthKb = 0;
  bool restored = false;
};

// In the child: the page's whole life, measured.
Figures measurePage() {
  // The page's dialogs keep their places in a settings file a benchmark has
  // no folder for: its message must not wait for an answer. The options are
  // the options form's.
  ol::bench::PageSeams seams;
  Figures f;
  ol::bench::resetPeak();
  const long base = ol::bench::statusKb("VmRSS:");
  {
    TEditForm page(nullptr, nullptr, nullptr, tallPage());
    page.startEditing(false, false);
    const QByteArray captured = hashOf(page.pImageBmp->Image());
    page.FormShow(&page);
    const int kinds[] = {boBlur, boBlackAndWhite, boInvert, boInterlace};
    for (int i = 0; i < 5; ++i) {
      const TRect area = Bounds(100 + i * 250, 1000 + i * 3900, 400, 400);
      if (i < 4)
        page.addBmpOperation(effect(page, area, kinds[i]), false);
      else
        page.addBmpOperation(TBmpOperation(area, boBlank, TColor(0x00FF00)), false);
    }
    for (int i = 0; i < 5; ++i)
      page.undoRedo(true);
    f.restored = hashOf(page.pDisplayBmp->Image()) == captured && page.vBmpOperations.empty();
    f.growthKb = ol::bench::statusKb("VmHWM:") - base;
  }
  f.imageKb = static_cast<long>(kWidth) * kHeight * 4 / 1024;
  return f;
}

void BM_TallPageMemory(benchmark::State& state) {
  Figures figures;
  for (auto _ : state) {
    const std::optional<Figures> f = ol::bench::inChild(measurePage);
    if (!f) {
      state.SkipWithError("the measuring child failed");
      return;
    }
    figures = *f;
  }
  state.counters["image_MB"] = figures.imageKb / 1024.0;
  state.counters["peak_growth_MB"] = figures.growthKb / 1024.0;
  state.counters["growth_per_image"] = static_cast<double>(figures.growthKb) / figures.imageKb;
  state.counters["undo_restored"] = figures.restored ? 1 : 0;
  if (!figures.restored) state.SkipWithError("undo did not bring the captured pixels back");
}
BENCHMARK(BM_TallPageMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
