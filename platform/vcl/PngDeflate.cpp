#include "platform/vcl/PngDeflate.h"

#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit QImage pixels are read as B, G, R, A bytes");

namespace ol::png {
namespace {

constexpr int kLevel = 2;
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;
// What libpng chooses for filtered rows; level 2 does not look at it.
constexpr int kStrategy = Z_FILTERED;
constexpr size_t kWindow = size_t(1) << kWindowBits;
constexpr qint64 kParallelFromPixels = 1000 * 1000;
// Pieces of at most about this much filtered data: several per core, so
// that cores that finish early take more, and large enough that the priming
// costs next to nothing.
constexpr size_t kPieceBytes = size_t(1) << 20;
constexpr int kMaxThreads = 16;
// Rows are filtered and deflated this much at a time.
constexpr size_t kBatchBytes = 64 * 1024;

// Adler-32 (RFC 1950, 9) of the filtered rows, 16 bytes at a step with SSE2
// (part of every x86-64 processor): zlib's own takes a byte at a step and
// cost about as much as the filtering. For each block of 16 bytes, s1 gains
// their sum and s2 gains 16 times s1 before the block plus the bytes
// weighted 16 down to 1; both are reduced modulo 65521 often enough that no
// 32-bit lane overflows.
#if defined(__SSE2__)
uLong adler32Rows(uLong adler, const uchar* data, size_t length) {
  constexpr uint32_t kBase = 65521;
  // Blocks per reduction: s2's lanes stay below 2^32 (zlib's NMAX is 5552 bytes).
  constexpr size_t kBlocks = 5552 / 16;
  uint32_t s1 = uint32_t(adler & 0xFFFF), s2 = uint32_t(adler >> 16);
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightsHigh = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weightsLow = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (length >= 16) {
    const size_t blocks = std::min(length / 16, kBlocks);
    __m128i sums = zero, weighted = zero, earlier = zero;
    for (size_t i = 0; i < blocks; ++i, data += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
      earlier = _mm_add_epi32(earlier, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsHigh));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsLow));
    }
    const auto lanes = [](__m128i x) {
      alignas(16) uint32_t l[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(l), x);
      return uint64_t(l[0]) + l[1] + l[2] + l[3];
    };
    const uint64_t n = blocks * 16;
    s2 = uint32_t((s2 + uint64_t(s1) * n + 16 * lanes(earlier) + lanes(weighted)) % kBase);
    s1 = uint32_t((s1 + lanes(sums)) % kBase);
    length -= n;
  }
  for (; length > 0; --length) {
    s1 += *data++;
    s2 += s1;
  }
  return uLong(((s2 % kBase) << 16) | (s1 % kBase));
}
#else
uLong adler32Rows(uLong adler, const uchar* data, size_t length) { return adler32_z(adler, data, length); }
#endif

// PNG filter types (PNG specification, 9.2).
constexpr uchar kFilterUp = 2;

// Bytes of one PNG row: the filter byte, then red, green, blue(, alpha).
size_t rowBytes(const RowSource& rows) { return 1 + size_t(rows.width) * (rows.alpha ? 4 : 3); }

// The rows of a piece in order, each asked of the source once: the row
// asked for last and the one before it stay where they are.
class RowReader {
public:
  explicit RowReader(const RowSource& rows) : rows(rows), scratch(2 * size_t(rows.width) * 4) {}
  const uchar* at(int y) {
    if (y == last) return lastRow;
    if (y == last - 1 && previousRow) return previousRow;
    previousRow = y == last + 1 ? lastRow : nullptr;
    lastRow = rows.row(y, scratch.data() + size_t(y & 1) * size_t(rows.width) * 4);
    last = y;
    return lastRow;
  }

private:
  const RowSource& rows;
  std::vector<uchar> scratch;
  int last = -2;
  const uchar* lastRow = nullptr;
  const uchar* previousRow = nullptr;
};

// Row y as a PNG row at `out`, from the picture's blue, green, red(, alpha),
// filtered Up: each sample less the one above it (nothing above the first
// row, which so keeps its samples).
void filterRow(const RowSource& rows, RowReader& reader, int y, uchar* out) {
  const uchar* up = y > 0 ? reader.at(y - 1) : nullptr;
  const uchar* in = reader.at(y);
  const int width = rows.width;
  *out++ = kFilterUp;
  if (!up) {
    for (int x = 0; x < width; ++x, in += 4) {
      *out++ = in[2];
      *out++ = in[1];
      *out++ = in[0];
      if (rows.alpha) *out++ = in[3];
    }
    return;
  }
  if (rows.alpha) {
    for (int x = 0; x < width; ++x, in += 4, up += 4, out += 4) {
      out[0] = uchar(in[2] - up[2]);
      out[1] = uchar(in[1] - up[1]);
      out[2] = uchar(in[0] - up[0]);
      out[3] = uchar(in[3] - up[3]);
    }
  } else {
    for (int x = 0; x < width; ++x, in += 4, up += 4, out += 3) {
      out[0] = uchar(in[2] - up[2]);
      out[1] = uchar(in[1] - up[1]);
      out[2] = uchar(in[0] - up[0]);
    }
  }
}

// Output room that is not cleared first (deflate writes every byte it
// hands on): pages the stream never reaches are never touched.
struct Buffer {
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
  size_t used = 0;
  // Room for at least `size` bytes, keeping the `used` ones.
  void reserve(size_t size) {
    if (size <= capacity) return;
    std::unique_ptr<char[]> grown(new char[size]);
    if (used) std::memcpy(grown.get(), bytes.get(), used);
    bytes = std::move(grown);
    capacity = size;
  }
};

// One piece of rows [first, end), deflated: its bytes (in a buffer that goes
// back to the pool once they are handed on), the Adler-32 and the length of
// the data it holds.
struct Piece {
  int first = 0, end = 0;
  Buffer deflated;
  uLong adler = 1;
  size_t length = 0;
  bool ok = false;
  bool done = false;
};

// Deflates the piece a few rows at a time (so that the rows stay in the
// cache and no piece-sized buffer is made). A piece that is not the first is
// primed with the filtered rows before it; one that is not the last ends
// with a full flush.
void compressPiece(const RowSource& source, Piece& piece, bool last) {
  const size_t bytesPerRow = rowBytes(source);
  const int batchRows = int(std::max<size_t>(1, kBatchBytes / bytesPerRow));
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -kWindowBits, kMemLevel, kStrategy) != Z_OK) return;
  bool ok = true;
  try {
    std::vector<uchar> rows(size_t(batchRows) * bytesPerRow);
    RowReader reader(source);
    if (piece.first > 0) {
      const int primeRows = int(std::min<size_t>(piece.first, (kWindow + bytesPerRow - 1) / bytesPerRow));
      std::vector<uchar> prime(size_t(primeRows) * bytesPerRow);
      for (int r = 0; r < primeRows; ++r)
        filterRow(source, reader, piece.first - primeRows + r, prime.data() + size_t(r) * bytesPerRow);
      const size_t window = std::min(prime.size(), kWindow);
      ok = deflateSetDictionary(&z, prime.data() + prime.size() - window, uInt(window)) == Z_OK;
    }
    // The buffer may come from an earlier piece: its memory is reused as it
    // is. Room for the whole piece at once, so that it is never moved.
    Buffer& out = piece.deflated;
    out.used = 0;
    out.reserve(deflateBound(&z, uLong(size_t(piece.end - piece.first) * bytesPerRow)) + kBatchBytes);
    piece.adler = adler32_z(0, nullptr, 0);
    for (int y = piece.first; ok && y < piece.end; y += batchRows) {
      const int n = std::min(batchRows, piece.end - y);
      for (int r = 0; r < n; ++r)
        filterRow(source, reader, y + r, rows.data() + size_t(r) * bytesPerRow);
      const size_t length = size_t(n) * bytesPerRow;
      piece.adler = adler32Rows(piece.adler, rows.data(), length);
      piece.length += length;
      const bool end = y + n == piece.end;
      const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
      z.next_in = rows.data();
      z.avail_in = uInt(length);
      int rc = Z_OK;
      do {
        if (out.capacity < out.used + kBatchBytes) out.reserve(std::max(out.capacity * 2, out.used + kBatchBytes));
        z.next_out = reinterpret_cast<Bytef*>(out.bytes.get() + out.used);
        z.avail_out = uInt(out.capacity - out.used);
        rc = deflate(&z, flush);
        out.used = out.capacity - z.avail_out;
      } while (rc == Z_OK && z.avail_out == 0);
      ok = flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK || rc == Z_BUF_ERROR;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  deflateEnd(&z);
  piece.ok = ok;
}

// The zlib header of a level-2 stream with a 32 KiB window (RFC 1950, 2.2).
void zlibHeader(const ImageDataSink& sink) {
  const int cmf = 0x78;     // deflate, 32 KiB window
  const int levelFlags = 1; // levels 2 to 5
  int flg = levelFlags << 6;
  flg += 31 - ((cmf << 8) + flg) % 31;
  const char header[2] = {char(cmf), char(flg)};
  sink(header, 2);
}

// The pieces of a picture, deflated by helper threads and handed on in order
// by the calling thread, with the buffers of pieces handed on used again.
class Pipeline {
public:
  Pipeline(const RowSource& source, int rowsPerPiece) : source(source) {
    for (int first = 0; first < source.height; first += rowsPerPiece) {
      pieces.emplace_back();
      pieces.back().first = first;
      pieces.back().end = std::min(source.height, first + rowsPerPiece);
    }
  }
  ~Pipeline() { stop(); }

  // Helper threads besides the calling one, which compresses pieces too.
  void start(int helpers) {
    helpers = std::min<int>(helpers, int(pieces.size()) - 1);
    for (int t = 0; t < helpers; ++t) {
      try {
        threads.emplace_back([this] { help(); });
      } catch (const std::system_error&) {
        break; // the others do its share
      }
    }
    std::lock_guard<std::mutex> hold(lock);
    ahead = 2 * (threads.size() + 1);
  }

  // Hands every piece to the sink in order; false when one could not be made.
  // While the next piece is not done, the calling thread compresses the next
  // one nobody has taken: it has a core already, where a helper on a busy
  // machine may wait for one.
  bool deliver(const ImageDataSink& sink) {
    uLong adler = adler32_z(0, nullptr, 0);
    for (size_t i = 0; i < pieces.size(); ++i) {
      Piece& piece = pieces[i];
      {
        std::unique_lock<std::mutex> hold(lock);
        while (!piece.done) {
          if (next < pieces.size() && next < delivered + ahead)
            compressNext(hold);
          else
            ready.wait(hold);
        }
      }
      if (!piece.ok) return false;
      sink(piece.deflated.bytes.get(), piece.deflated.used);
      adler = adler32_combine(adler, piece.adler, z_off_t(piece.length));
      std::lock_guard<std::mutex> hold(lock);
      spare.push_back(std::move(piece.deflated));
      ++delivered;
      ready.notify_all();
    }
    char trailer[4];
    qToBigEndian(quint32(adler), trailer);
    sink(trailer, 4);
    return true;
  }

  // Ends the helpers (after the pieces they are on).
  void stop() {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    ready.notify_all();
    for (std::thread& t : threads)
      t.join();
    threads.clear();
  }

private:
  void help() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      // At most two pieces per thread ahead of the one handed on last.
      ready.wait(hold, [this] { return stopping || next >= pieces.size() || next < delivered + ahead; });
      if (stopping || next >= pieces.size()) return;
      compressNext(hold);
    }
  }

  // Takes the next piece and compresses it, without the lock meanwhile.
  void compressNext(std::unique_lock<std::mutex>& hold) {
    const size_t i = next++;
    if (!spare.empty()) {
      pieces[i].deflated = std::move(spare.back());
      spare.pop_back();
    }
    hold.unlock();
    compressPiece(source, pieces[i], i + 1 == pieces.size());
    hold.lock();
    pieces[i].done = true;
    ready.notify_all();
  }

  const RowSource& source;
  std::vector<Piece> pieces;
  std::vector<std::thread> threads;
  std::mutex lock;
  std::condition_variable ready;
  std::vector<Buffer> spare;
  size_t next = 0;
  size_t delivered = 0;
  size_t ahead = 1;
  bool stopping = false;
};

} // namespace

RowSource rowsOf(const QImage& image) {
  return RowSource{image.width(), image.height(), image.format() == QImage::Format_ARGB32,
                   [&image](int y, uchar*) { return image.constScanLine(y); }};
}

bool compressImageData(const RowSource& rows, const ImageDataSink& sink) {
  const int height = rows.height;
  const size_t bytesPerRow = rowBytes(rows);
  const bool parallel = qint64(rows.width) * height >= kParallelFromPixels;
  // Asked once: the count is read from the system's files at every call.
  static const int cores = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxThreads);
  // A whole number of pieces per core, so that no core is left with a last
  // piece of its own while the others wait for it.
  int rowsPerPiece = height;
  if (parallel) {
    const size_t total = bytesPerRow * size_t(height);
    const size_t rounds = std::max<size_t>(1, (total + size_t(cores) * kPieceBytes - 1) / (size_t(cores) * kPieceBytes));
    const size_t count = rounds * size_t(cores);
    rowsPerPiece = std::max(1, int((size_t(height) + count - 1) / count));
  }
  Pipeline pipeline(rows, rowsPerPiece);
  if (parallel && cores > 1) pipeline.start(cores - 1);
  zlibHeader(sink);
  // A sink that throws stops the helpers first (the pipeline's end).
  const bool ok = pipeline.deliver(sink);
  pipeline.stop();
  return ok;
}

} // namespace ol::png
