#include "annotation/gblur2.h"

#include "base/uAssert.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

TGaussKernel makeGaussKernel(double radius) {
  OL_ASSERT(radius > 0, "gblur2");
  TGaussKernel k;
  for (int j = -100; j <= 100; ++j) {
    const double t = j / radius;
    k.weight(j) = static_cast<float>(std::exp(-t * t / 2));
  }
  double sum = 0;
  for (int j = -100; j <= 100; ++j)
    sum += k.weight(j);
  for (int j = -100; j <= 100; ++j)
    k.weight(j) = static_cast<float>(k.weight(j) / sum);

  // Drop the tails while together they stay below half a level of 255.
  constexpr double threshold = 1.0 / (2 * 255);
  int size = 100;
  double tail = 0;
  while (tail < threshold && size > 1) {
    tail += 2.0 * k.weight(size);
    --size;
  }
  k.size = size;
  // Renormalise what is left, all of it, so that it sums to 1 again.
  double kept = 0;
  for (int j = -size; j <= size; ++j)
    kept += k.weight(j);
  for (int j = -size; j <= size; ++j)
    k.weight(j) = static_cast<float>(k.weight(j) / kept);
  for (int j = size + 1; j <= 100; ++j)
    k.weight(j) = k.weight(-j) = 0;
  return k;
}

namespace {

// out[n] = trunc(sum over taps t, in order, of w[t] * src[t][n]) for n in
// [0, count). The additions for each output run in the kernel's order
// whichever way is taken, so every path gives the same bytes; products of a
// float weight and a byte are exact in double, so a fused multiply-add
// changes nothing either.
void convolvePlain(const uint8_t* const* src, const double* w, int taps, int from, int count, uint8_t* out) {
  for (int n = from; n < count; ++n) {
    double acc = 0;
    for (int t = 0; t < taps; ++t)
      acc += w[t] * src[t][n];
    out[n] = static_cast<uint8_t>(acc);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OL_BLUR_AVX2 1
// Sixteen outputs at a time, four doubles to a register.
__attribute__((target("avx2,fma"))) void convolveAvx2(const uint8_t* const* src, const double* w, int taps, int count,
                                                      uint8_t* out) {
  int n = 0;
  for (; n + 16 <= count; n += 16) {
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (int t = 0; t < taps; ++t) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[t] + n));
      const __m256d wt = _mm256_broadcast_sd(w + t);
      a0 = _mm256_fmadd_pd(wt, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes)), a0);
      a1 = _mm256_fmadd_pd(wt, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4))), a1);
      a2 = _mm256_fmadd_pd(wt, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 8))), a2);
      a3 = _mm256_fmadd_pd(wt, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 12))), a3);
    }
    // Truncate to integers, then pack to bytes (the sums lie within 0..255).
    const __m128i lo = _mm_packus_epi32(_mm256_cvttpd_epi32(a0), _mm256_cvttpd_epi32(a1));
    const __m128i hi = _mm_packus_epi32(_mm256_cvttpd_epi32(a2), _mm256_cvttpd_epi32(a3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_packus_epi16(lo, hi));
  }
  convolvePlain(src, w, taps, n, count, out);
}
#endif

void convolve(const uint8_t* const* src, const double* w, int taps, int count, uint8_t* out) {
#ifdef OL_BLUR_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2) return convolveAvx2(src, w, taps, count, out);
#endif
  convolvePlain(src, w, taps, 0, count, out);
}

} // namespace

void GBlur(TBitmap* bitmap, double radius) {
  if (!bitmap) return;
  if (bitmap->HandleType() != bmDIB || bitmap->PixelFormat() != pf24bit)
    throw Exception(QString::fromUtf8("GBlur может работать только с 24-битными изображениями"));
  const TGaussKernel kernel = makeGaussKernel(radius);
  if (bitmap->Empty()) return;

  QImage& image = bitmap->Image();
  const int width = image.width(), height = image.height(), size = kernel.size, taps = 2 * size + 1;
  // Tap t is weight[i] with i = t - size, applied to the pixel at j - i.
  std::vector<double> w(static_cast<size_t>(taps));
  for (int t = 0; t < taps; ++t)
    w[static_cast<size_t>(t)] = kernel.weight(t - size);
  std::vector<const uint8_t*> src(static_cast<size_t>(taps));

  // Rows are blurred one at a time into a ring of the last `ring` rows, just
  // ahead of the column pass that needs them: a whole second copy of a page
  // selection would double the memory the blur takes.
  const int ring = std::min(taps, height);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> rowsDone(rowBytes * static_cast<size_t>(ring));
  const auto slot = [&](int y) { return rowsDone.data() + static_cast<size_t>(y % ring) * rowBytes; };
  std::vector<uint8_t> line(static_cast<size_t>(width + 2 * size) * 3);
  // Each row with its edge pixels repeated size times on both sides.
  const auto blurRow = [&](int y) {
    const uint8_t* row = image.constScanLine(y);
    for (int x = -size; x < width + size; ++x) {
      const int sx = std::clamp(x, 0, width - 1);
      std::copy_n(row + 3 * sx, 3, line.data() + 3 * (x + size));
    }
    for (int t = 0; t < taps; ++t)
      src[static_cast<size_t>(t)] = line.data() + 3 * (2 * size - t);
    convolve(src.data(), w.data(), taps, 3 * width, slot(y));
  };
  image.bits(); // detach once, before rows are read and written
  // Columns: every output row is a weighted sum of rows of the first pass,
  // with the top and bottom rows repeated. Output row y is written only once
  // every row it needs is in the ring, and no later row needs its original.
  int rowsBlurred = 0;
  for (int y = 0; y < height; ++y) {
    for (const int last = std::min(y + size, height - 1); rowsBlurred <= last; ++rowsBlurred)
      blurRow(rowsBlurred);
    for (int t = 0; t < taps; ++t) {
      const int sy = std::clamp(y - (t - size), 0, height - 1);
      src[static_cast<size_t>(t)] = slot(sy);
    }
    convolve(src.data(), w.data(), taps, 3 * width, image.scanLine(y));
  }
}
