// GIF over giflib, which reports errors by return codes (no longjmp), so plain
// RAII works here.
//
// The colour reduction is our own: pictures with at most 256 colours keep
// them exactly (screen captures of dialogs and text often do); others get a
// median cut over a 6-bit-per-channel histogram that keeps the true mean of
// each cell, refined by a few k-means passes. No dithering: on screen content
// it turns flat areas and text edges into noise, and GIF compresses noise badly.
#include "platform/vcl/GifImage.h"

#include "platform/vcl/CodecSupport.h"
#include "platform/vcl/DecodingProgress.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gif_lib.h>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kMaxExtensionBlocks = 100000; // before the first frame
// The logical screen is made only when it is not far larger than the frame
// that fills it: at most this many times the frame's pixels, or this many
// pixels (4 MiB of picture) whatever the frame.
constexpr qint64 kScreenPerFrame = 4;
constexpr qint64 kFreeScreenPixels = qint64(1) << 20;

// ---------------------------------------------------------------- colour reduction

// Which pixels are written as the transparent index.
struct TransparencyRule {
  bool byAlpha = false;
  bool byKey = false;
  QRgb key = 0;
  bool operator()(QRgb p) const { return (byAlpha && qAlpha(p) < 128) || (byKey && (p & 0xFFFFFF) == key); }
};

// A palette of at most `limit` colours for the visible pixels of a picture,
// and the index of the palette colour for each visible pixel.
class ColourMapper {
public:
  ColourMapper(const QImage& image, const TransparencyRule& hidden, int limit) {
    if (!collectExact(image, hidden, limit)) reduce(image, hidden, limit);
  }
  const std::vector<QRgb>& palette() const { return colours; }
  GifPixelType indexOf(QRgb p) const {
    p &= 0xFFFFFF;
    if (exact) {
      for (uint32_t slot = hash(p); keys[slot]; slot = (slot + 1) & (kSlots - 1))
        if (keys[slot] == (p | kUsed)) return GifPixelType(values[slot]);
      return 0; // not a colour of the picture
    }
    return binIndex[binOf(p)];
  }

private:
  static constexpr uint32_t kSlots = 1024; // open addressing, for up to 256 colours
  static constexpr uint32_t kUsed = 0x1000000;
  static uint32_t hash(QRgb p) { return (p * 2654435761u) >> 22; }
  static uint32_t binOf(QRgb p) { return ((qRed(p) >> 2) << 12) | ((qGreen(p) >> 2) << 6) | (qBlue(p) >> 2); }

  // The distinct colours, when there are no more than `limit`.
  bool collectExact(const QImage& image, const TransparencyRule& hidden, int limit) {
    keys.assign(kSlots, 0);
    values.assign(kSlots, 0);
    QRgb last = 0xFFFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = line[x];
        if (p == last || hidden(p)) continue;
        last = p;
        const QRgb c = p & 0xFFFFFF;
        uint32_t slot = hash(c);
        while (keys[slot] && keys[slot] != (c | kUsed))
          slot = (slot + 1) & (kSlots - 1);
        if (keys[slot]) continue;
        if (int(colours.size()) == limit) {
          colours.clear();
          return false;
        }
        keys[slot] = c | kUsed;
        values[slot] = uint16_t(colours.size());
        colours.push_back(c);
      }
    }
    exact = true;
    return true;
  }

  struct Cell {
    double r, g, b, weight;
    uint32_t bin;
  };

  void reduce(const QImage& image, const TransparencyRule& hidden, int limit) {
    // Histogram: pixel count and exact colour sums per 6-bit cell.
    struct Sum {
      uint64_t r = 0, g = 0, b = 0;
      uint32_t n = 0;
    };
    std::vector<Sum> sums(1u << 18);
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = line[x];
        if (hidden(p)) continue;
        Sum& s = sums[binOf(p)];
        s.r += uint64_t(qRed(p));
        s.g += uint64_t(qGreen(p));
        s.b += uint64_t(qBlue(p));
        ++s.n;
      }
    }
    std::vector<Cell> cells;
    for (uint32_t bin = 0; bin < sums.size(); ++bin)
      if (const Sum& s = sums[bin]; s.n)
        cells.push_back({double(s.r) / s.n, double(s.g) / s.n, double(s.b) / s.n, double(s.n), bin});
    sums = {};

    medianCut(cells, limit);
    for (int pass = 0; pass < 3; ++pass)
      refine(cells);

    binIndex.assign(1u << 18, 0);
    for (const Cell& c : cells)
      binIndex[c.bin] = nearest(c.r, c.g, c.b);
  }

  // Splits the heaviest, widest box at its weighted median until there are
  // `limit` boxes or none can be split; each box's mean becomes a colour.
  void medianCut(std::vector<Cell>& cells, int limit) {
    struct Box {
      size_t begin, end;
    };
    auto extent = [&cells](const Box& box, int& axis) {
      double lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
      for (size_t i = box.begin; i < box.end; ++i) {
        const double v[3] = {cells[i].r, cells[i].g, cells[i].b};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], v[k]);
          hi[k] = std::max(hi[k], v[k]);
        }
      }
      axis = 0;
      for (int k = 1; k < 3; ++k)
        if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
      return hi[axis] - lo[axis];
    };
    std::vector<Box> boxes{{0, cells.size()}};
    while (int(boxes.size()) < limit) {
      int best = -1, bestAxis = 0;
      double bestScore = 0;
      for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].end - boxes[i].begin < 2) continue;
        int axis = 0;
        const double range = extent(boxes[i], axis);
        double weight = 0;
        for (size_t j = boxes[i].begin; j < boxes[i].end; ++j)
          weight += cells[j].weight;
        const double score = range * std::sqrt(weight);
        if (score > bestScore) {
          bestScore = score;
          best = int(i);
          bestAxis = axis;
        }
      }
      if (best < 0) break;
      Box box = boxes[size_t(best)];
      auto key = [bestAxis](const Cell& c) { return bestAxis == 0 ? c.r : bestAxis == 1 ? c.g : c.b; };
      std::sort(cells.begin() + long(box.begin), cells.begin() + long(box.end),
                [&key](const Cell& a, const Cell& b) { return key(a) < key(b); });
      double total = 0, running = 0;
      for (size_t j = box.begin; j < box.end; ++j)
        total += cells[j].weight;
      size_t split = box.begin + 1;
      for (size_t j = box.begin; j < box.end - 1; ++j) {
        running += cells[j].weight;
        split = j + 1;
        if (running >= total / 2) break;
      }
      boxes[size_t(best)] = {box.begin, split};
      boxes.push_back({split, box.end});
    }
    means.clear();
    for (const Box& box : boxes) {
      double r = 0, g = 0, b = 0, w = 0;
      for (size_t j = box.begin; j < box.end; ++j) {
        r += cells[j].r * cells[j].weight;
        g += cells[j].g * cells[j].weight;
        b += cells[j].b * cells[j].weight;
        w += cells[j].weight;
      }
      means.push_back({r / w, g / w, b / w});
    }
    publish();
  }

  // One k-means step: every cell to its nearest colour, colours to their cells' mean.
  void refine(const std::vector<Cell>& cells) {
    std::vector<std::array<double, 4>> acc(means.size(), {0, 0, 0, 0});
    for (const Cell& c : cells) {
      auto& a = acc[nearest(c.r, c.g, c.b)];
      a[0] += c.r * c.weight;
      a[1] += c.g * c.weight;
      a[2] += c.b * c.weight;
      a[3] += c.weight;
    }
    for (size_t i = 0; i < means.size(); ++i)
      if (acc[i][3] > 0) means[i] = {acc[i][0] / acc[i][3], acc[i][1] / acc[i][3], acc[i][2] / acc[i][3]};
    publish();
  }

  void publish() {
    colours.clear();
    for (const auto& m : means)
      colours.push_back(qRgb(int(m[0] + 0.5), int(m[1] + 0.5), int(m[2] + 0.5)) & 0xFFFFFF);
  }

  GifPixelType nearest(double r, double g, double b) const {
    int best = 0;
    double bestDistance = 1e30;
    for (size_t i = 0; i < means.size(); ++i) {
      const double dr = means[i][0] - r, dg = means[i][1] - g, db = means[i][2] - b;
      const double d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = int(i);
      }
    }
    return GifPixelType(best);
  }

  bool exact = false;
  std::vector<QRgb> colours;
  std::vector<uint32_t> keys;
  std::vector<uint16_t> values;
  std::vector<std::array<double, 3>> means;
  std::vector<GifPixelType> binIndex;
};

// ---------------------------------------------------------------- giflib glue

// giflib is C: no exception of a stream may unwind through it. A stream that
// throws reads or writes nothing, which giflib reports as an error.
int readFromStream(GifFileType* gif, GifByteType* buffer, int length) noexcept {
  try {
    const qint64 got = static_cast<TStream*>(gif->UserData)->read(reinterpret_cast<char*>(buffer), length);
    return got < 0 ? 0 : int(got);
  } catch (...) {
    return 0;
  }
}

int writeToStream(GifFileType* gif, const GifByteType* data, int length) noexcept {
  try {
    const qint64 put = static_cast<TStream*>(gif->UserData)->write(reinterpret_cast<const char*>(data), length);
    return put < 0 ? 0 : int(put);
  } catch (...) {
    return 0;
  }
}

struct CloseReader {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using Reader = std::unique_ptr<GifFileType, CloseReader>;

QString reason(int code) {
  const char* text = GifErrorString(code);
  return QString::fromLatin1(text ? text : "unknown error");
}

[[noreturn]] void invalid(const QString& why) {
  throw EInvalidGraphic(QStringLiteral("Invalid GIF image: %1.").arg(why));
}

// Rows of an interlaced frame in the order they are stored.
std::vector<int> rowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(size_t(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y)
      order.push_back(y);
    return order;
  }
  const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass])
      order.push_back(y);
  return order;
}

} // namespace

void TGIFImage::LoadFromStream(TStream& stream) {
  int error = 0;
  Reader gif(DGifOpen(&stream, readFromStream, &error));
  if (!gif) invalid(reason(error));

  int transparentIndex = NO_TRANSPARENT_COLOR;
  int blocks = 0;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  for (;;) {
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) invalid(reason(gif->Error));
    if (record == IMAGE_DESC_RECORD_TYPE) break;
    if (record == TERMINATE_RECORD_TYPE) invalid(QStringLiteral("the file holds no picture"));
    if (record != EXTENSION_RECORD_TYPE) invalid(QStringLiteral("unknown record"));
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) invalid(reason(gif->Error));
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
      GraphicsControlBlock control{};
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparentIndex = control.TransparentColor;
    }
    while (block) {
      if (++blocks > kMaxExtensionBlocks) invalid(QStringLiteral("too many extension blocks"));
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) invalid(reason(gif->Error));
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) invalid(reason(gif->Error));

  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
    invalid(QStringLiteral("bad frame size"));
  qint64 width = std::max<qint64>(gif->SWidth, qint64(frame.Left) + frame.Width);
  qint64 height = std::max<qint64>(gif->SHeight, qint64(frame.Top) + frame.Height);
  if (!ol::codec::sizeAllowed(width, height)) invalid(QStringLiteral("the picture is too large"));
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || !map->Colors) invalid(QStringLiteral("the picture has no colour table"));

  // The frame's rows are read before the picture is made: a file that
  // declares a large frame but holds little data fails having cost only the
  // rows it held.
  std::vector<std::vector<GifPixelType>> rows(size_t(frame.Height));
  for (int y : rowOrder(frame.Height, frame.Interlace)) {
    std::vector<GifPixelType>& line = rows[size_t(y)];
    try {
      line.resize(size_t(frame.Width));
    } catch (const std::bad_alloc&) {
      invalid(QStringLiteral("the picture is too large"));
    }
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) invalid(reason(gif->Error));
    // The program was told to end meanwhile: the rest is not decoded.
    if (!decodingProgress()) invalid(QStringLiteral("the opening was stopped"));
  }

  // Only the frame holds pixels; the rest of the screen is background. A
  // screen far larger than its frame would be a picture of background made
  // from a few bytes of file: then the frame alone is the picture.
  int left = frame.Left, top = frame.Top;
  const qint64 frameArea = qint64(frame.Width) * frame.Height;
  if (width * height > std::max(kScreenPerFrame * frameArea, kFreeScreenPixels)) {
    width = frame.Width;
    height = frame.Height;
    left = top = 0;
  }

  // Indices beyond the table show black, as they would on most viewers.
  std::array<QRgb, 256> palette;
  palette.fill(qRgb(0, 0, 0));
  for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
    palette[size_t(i)] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
  const bool transparent = transparentIndex >= 0 && transparentIndex < 256;

  QImage canvas =
      ol::codec::allocateImage(int(width), int(height), transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (canvas.isNull()) invalid(QStringLiteral("the picture is too large"));
  QRgb background = qRgba(0, 0, 0, 0);
  if (!transparent) {
    const ColorMapObject* global = gif->SColorMap;
    background = global && gif->SBackGroundColor < global->ColorCount
                     ? qRgb(global->Colors[gif->SBackGroundColor].Red, global->Colors[gif->SBackGroundColor].Green,
                            global->Colors[gif->SBackGroundColor].Blue)
                     : qRgb(0, 0, 0);
  }
  canvas.fill(background);

  for (int y = 0; y < frame.Height; ++y) {
    const std::vector<GifPixelType>& line = rows[size_t(y)];
    auto* target = reinterpret_cast<QRgb*>(canvas.scanLine(top + y)) + left;
    for (int x = 0; x < frame.Width; ++x) {
      const int index = line[size_t(x)];
      target[x] = transparent && index == transparentIndex ? qRgba(0, 0, 0, 0) : palette[size_t(index)];
    }
    rows[size_t(y)] = {};
    if (!decodingProgress()) invalid(QStringLiteral("the opening was stopped"));
  }
  // The record after the frame must be there too: a file cut right after the
  // picture data is as damaged as one cut inside it.
  if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) invalid(reason(gif->Error));

  TColor key = clNone;
  if (transparent) key = ol::codec::keyTransparentPixels(canvas, ol::codec::colorOf(palette[size_t(transparentIndex)]));
  image = std::move(canvas);
  transparentColor = key;
  SetTransparent(transparent);
}

void TGIFImage::SaveToStream(TStream& stream) const {
  if (Empty()) throw Exception(QStringLiteral("Cannot save an empty GIF image"));
  // Sizes are 16-bit fields in the file: a taller or wider picture would be
  // written with a wrapped size and could not be read back.
  if (image.width() > 65535 || image.height() > 65535)
    throw Exception(QStringLiteral("Cannot write the GIF image: a GIF is at most 65535 pixels wide and high"));
  TransparencyRule hidden;
  if (Transparent()) {
    hidden.byAlpha = image.format() == QImage::Format_ARGB32;
    hidden.byKey = transparentColor != clNone;
    hidden.key = ol::codec::rgbOf(transparentColor) & 0xFFFFFF;
  }
  const bool withTransparency = hidden.byAlpha || hidden.byKey;
  const ColourMapper mapper(image, hidden, withTransparency ? 255 : 256);
  const int transparentIndex = withTransparency ? int(mapper.palette().size()) : NO_TRANSPARENT_COLOR;
  const int used = std::max(2, int(mapper.palette().size()) + (withTransparency ? 1 : 0));
  int bits = 1;
  while ((1 << bits) < used)
    ++bits;

  std::vector<GifColorType> colours(size_t(1) << bits, GifColorType{0, 0, 0});
  for (size_t i = 0; i < mapper.palette().size(); ++i)
    colours[i] = {GifByteType(qRed(mapper.palette()[i])), GifByteType(qGreen(mapper.palette()[i])),
                  GifByteType(qBlue(mapper.palette()[i]))};
  if (withTransparency && hidden.byKey)
    colours[size_t(transparentIndex)] = {GifByteType(qRed(hidden.key)), GifByteType(qGreen(hidden.key)),
                                         GifByteType(qBlue(hidden.key))};
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  if (!map) throw Exception(QStringLiteral("Cannot write the GIF image: out of memory"));

  int error = 0;
  GifFileType* gif = EGifOpen(&stream, writeToStream, &error);
  auto fail = [&](int code) {
    GifFreeMapObject(map);
    if (gif) EGifCloseFile(gif, &error);
    throw Exception(QStringLiteral("Cannot write the GIF image: %1").arg(reason(code)));
  };
  if (!gif) fail(error);
  EGifSetGifVersion(gif, withTransparency);
  if (EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_ERROR) fail(gif->Error);
  if (withTransparency) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = transparentIndex;
    GifByteType extension[4];
    const size_t size = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(size), extension) == GIF_ERROR) fail(gif->Error);
  }
  if (EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_ERROR) fail(gif->Error);
  std::vector<GifPixelType> line(size_t(image.width()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      line[size_t(x)] = hidden(pixels[x]) ? GifPixelType(transparentIndex) : mapper.indexOf(pixels[x]);
    if (EGifPutLine(gif, line.data(), image.width()) == GIF_ERROR) fail(gif->Error);
  }
  GifFreeMapObject(map);
  map = nullptr;
  GifFileType* closing = gif;
  gif = nullptr;
  if (EGifCloseFile(closing, &error) == GIF_ERROR)
    throw Exception(QStringLiteral("Cannot write the GIF image: %1").arg(reason(error)));
}

void TGIFImage::AssignImage(const QImage& pixels) { image = ol::codec::toStoredFormat(pixels); }

void TGIFImage::Assign(const TGraphic& source) {
  if (&source == this) return;
  AssignImage(source.ToImage());
  transparentColor = source.TransparentColor();
  SetTransparent(source.Transparent());
}
