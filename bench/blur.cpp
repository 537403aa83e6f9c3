// Gaussian blur of a 1000x1000 selection (the editor's blur operation, radius
// 2.2) on a desktop-like picture: windows with title bars, text, icons and a
// gradient wallpaper. Target: under 30 ms on one core.
#include "annotation/gblur2.h"

#include <QLinearGradient>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

QImage desktop(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient wallpaper(0, 0, width, height);
  wallpaper.setColorAt(0, QColor(32, 78, 140));
  wallpaper.setColorAt(1, QColor(12, 30, 60));
  p.fillRect(image.rect(), wallpaper);
  for (int i = 0; i < 6; ++i) {
    const QRect window(40 + i * 130, 30 + i * 110, 420, 300);
    p.fillRect(window, QColor(240, 240, 240));
    p.fillRect(window.adjusted(0, 0, 0, -276), QColor(60 + i * 20, 100, 180));
    p.setPen(Qt::white);
    p.drawText(window.adjusted(8, 4, 0, 0), QStringLiteral("Document %1 - Editor").arg(i));
    p.setPen(Qt::black);
    for (int line = 0; line < 14; ++line)
      p.drawText(window.left() + 10, window.top() + 44 + line * 18,
                 QStringLiteral("The quick brown fox jumps over the lazy dog %1").arg(line));
  }
  for (int i = 0; i < 8; ++i) {
    p.setBrush(QColor::fromHsv(i * 40, 200, 230));
    p.drawRoundedRect(QRect(12, 40 + i * 80, 48, 48), 8, 8);
  }
  return image;
}

void BM_GBlur1000(benchmark::State& state) {
  TBitmap bitmap;
  bitmap.AssignImage(desktop(1000, 1000));
  bitmap.SetPixelFormat(pf24bit);
  for (auto _ : state) {
    GBlur(&bitmap, 2.2);
    benchmark::DoNotOptimize(bitmap.Image().constBits());
  }
}
BENCHMARK(BM_GBlur1000)->Unit(benchmark::kMillisecond);

// The whole operation on a page selection: to 24 bits, blur, back to 32.
void BM_BlurSelection1000(benchmark::State& state) {
  const QImage picture = desktop(1000, 1000);
  TBitmap bitmap;
  for (auto _ : state) {
    bitmap.AssignImage(picture);
    bitmap.SetPixelFormat(pf24bit);
    GBlur(&bitmap, 2.2);
    bitmap.SetPixelFormat(pf32bit);
    benchmark::DoNotOptimize(bitmap.Image().constBits());
  }
}
BENCHMARK(BM_BlurSelection1000)->Unit(benchmark::kMillisecond);

} // namespace
