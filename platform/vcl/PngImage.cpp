// Files are read with libpng and written by our own writer, whose image data
// PngDeflate.h compresses (filters, level and why are there).
//
// libpng reports errors with longjmp. Every libpng call sequence therefore
// runs in functions (readPng/decode) whose locals are plain pointers and
// numbers, and the callbacks it triggers catch their own exceptions and call
// png_error only once their own objects are gone. All C++ state lives in a
// ReadState owned by the caller, so a longjmp skips no destructor.
#include "platform/vcl/PngImage.h"

#include "platform/vcl/CodecSupport.h"
#include "platform/vcl/DecodingProgress.h"
#include "platform/vcl/PngDeflate.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <png.h>
#include <zlib.h>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit QImage pixels are read as B, G, R, A bytes");

namespace {

// Bounds for the chunks of a file being read. libpng's own defaults (8 MB per
// chunk, 1000 cached chunks) would drop annotation data silently; these are
// far above anything the system writes and still refuse a hostile file
// before it costs much memory.
constexpr png_uint_32 kMaxChunkBytes = 256u << 20;            // one non-image chunk
constexpr int kMaxChunks = 200000;                            // non-image chunks in a file
constexpr int kMaxKeptChunks = 100000;                        // chunks kept in the list
constexpr qsizetype kMaxTextBytes = TChunkzTXt::MaxTextBytes; // one inflated text, and all of a file's together

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool validChunkName(const QByteArray& name) {
  return name.size() == 4 && isLetter(name[0]) && isLetter(name[1]) && isLetter(name[2]) && isLetter(name[3]);
}
bool isAncillary(const QByteArray& name) { return name[0] >= 'a' && name[0] <= 'z'; }

// PNG keyword rules (PNG specification, 11.3.4.2): 1 to 79
// printable Latin-1 characters, no leading, trailing or double spaces. Both
// the reader and the writer hold texts to them.
bool validKeyword(const QByteArray& k) {
  if (k.isEmpty() || k.size() > 79 || k.startsWith(' ') || k.endsWith(' ') || k.contains("  ")) return false;
  for (char ch : k) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || (c > 126 && c < 161)) return false;
  }
  return true;
}

struct Registry {
  std::mutex lock;
  std::map<QByteArray, TChunkFactory> classes;
};
Registry& registry() {
  static Registry r;
  return r;
}

TChunkFactory factoryFor(const QByteArray& name) {
  if (name == TChunkzTXt::Type) return [](TPngImage* o) { return std::make_unique<TChunkzTXt>(o); };
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  const auto it = r.classes.find(name);
  return it == r.classes.end() ? TChunkFactory() : it->second;
}

// Why a read or write failed. Our own reason, once given, wins over the
// message libpng raises because of it ("error in user chunk").
struct Failure {
  char text[256] = {};
  bool ours = false;
  void fail(const char* reason) noexcept {
    set(reason);
    ours = true;
  }
  void set(const char* reason) noexcept {
    if (reason == text) return;
    std::strncpy(text, reason ? reason : "unknown error", sizeof text - 1);
    text[sizeof text - 1] = '\0';
  }
};

// ---------------------------------------------------------------- reading

struct ReadState {
  TStream* stream = nullptr;
  TPngImage* owner = nullptr;
  std::map<QByteArray, TChunkFactory> classes; // types kept, fixed for this read
  QImage image;
  std::vector<std::unique_ptr<TChunk>> chunks;
  std::optional<TColor> keyColor;
  int headers = 0;
  qsizetype textBytes = 0;  // inflated text kept so far
  char pending[5] = {};     // the last non-image chunk whose header was read ...
  bool pendingKept = false; // ... whether its type is kept ...
  bool pendingSeen = true;  // ... and whether it reached the chunk callback
  Failure error;

  void fail(const char* text) noexcept { error.fail(text); }

  bool read(png_bytep data, size_t length) noexcept {
    try {
      const qint64 got = stream->read(reinterpret_cast<char*>(data), static_cast<qint64>(length));
      if (got == static_cast<qint64>(length)) return true;
    } catch (...) {
    }
    fail("the file ends before the picture does");
    return false;
  }

  // Every chunk header passes here before libpng allocates anything for it.
  bool checkHeader(png_const_bytep header) noexcept {
    if (pendingKept && !pendingSeen) {
      fail("a chunk could not be read");
      return false;
    }
    const png_uint_32 length = png_get_uint_32(header);
    const char* type = reinterpret_cast<const char*>(header + 4);
    const qint64 left = ol::codec::bytesLeft(*stream);
    if (left >= 0 && qint64(length) + 4 > left) {
      fail("the file ends before the picture does");
      return false;
    }
    if (std::memcmp(type, "IDAT", 4) == 0) {
      pendingKept = false;
      return true;
    }
    if (length > kMaxChunkBytes) {
      fail("a chunk is larger than 256 MiB");
      return false;
    }
    if (++headers > kMaxChunks) {
      fail("the file has too many chunks");
      return false;
    }
    std::memcpy(pending, type, 4);
    try {
      pendingKept = classes.count(QByteArray(type, 4)) != 0;
    } catch (...) {
      fail("out of memory");
      return false;
    }
    pendingSeen = false;
    return true;
  }

  // Called by libpng for every chunk it does not decode itself, in file order.
  // 1: consumed; -1: the file is invalid.
  int takeChunk(const png_unknown_chunk& raw) noexcept {
    pendingSeen = true;
    if (!isLetter(char(raw.name[0])) || (raw.name[0] >= 'A' && raw.name[0] <= 'Z')) {
      fail("unknown critical chunk");
      return -1;
    }
    try {
      const QByteArray name(reinterpret_cast<const char*>(raw.name), 4);
      const auto it = classes.find(name);
      if (it == classes.end()) return 1; // skipped by design
      if (chunks.size() >= size_t(kMaxKeptChunks)) {
        fail("the file has too many chunks");
        return -1;
      }
      std::unique_ptr<TChunk> chunk = it->second(owner);
      // A file's texts share one budget: each is inflated only as far as
      // what is left of it, so a text that would not fit costs no more.
      auto* compressed = dynamic_cast<TChunkzTXt*>(chunk.get());
      if (compressed) compressed->SetTextLimit(kMaxTextBytes - textBytes);
      const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(raw.data), qsizetype(raw.size));
      QBuffer source;
      source.setData(bytes);
      source.open(QIODevice::ReadOnly);
      if (!chunk || !chunk->LoadFromStream(source, name, int(raw.size))) return 1;
      if (compressed) {
        const qsizetype size = compressed->Text().size();
        if (textBytes + size > kMaxTextBytes) return 1;
        textBytes += size;
      }
      chunks.push_back(std::move(chunk));
      return 1;
    } catch (const Exception& e) {
      fail(e.what());
    } catch (...) {
      fail("a chunk could not be read");
    }
    return -1;
  }

  bool allocate(png_uint_32 width, png_uint_32 height, bool alpha) noexcept {
    image = ol::codec::allocateImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) fail("the picture is too large");
    return !image.isNull();
  }

  png_bytep row(png_uint_32 y) noexcept { return image.scanLine(int(y)); }

  // The tRNS colour of a grey or RGB file in 8-bit terms.
  void setKey(int colorType, int bitDepth, const png_color_16* trans) noexcept {
    auto scale = [bitDepth](unsigned v) -> uint8_t {
      if (bitDepth == 16) return uint8_t((v * 255u + 32767u) / 65535u);
      const unsigned maxValue = (1u << bitDepth) - 1;
      return uint8_t(std::min(v, maxValue) * 255u / maxValue);
    };
    if (colorType == PNG_COLOR_TYPE_GRAY) {
      const uint8_t g = scale(trans->gray);
      keyColor = static_cast<TColor>(RGB(g, g, g));
    } else {
      keyColor = static_cast<TColor>(RGB(scale(trans->red), scale(trans->green), scale(trans->blue)));
    }
  }
};

[[noreturn]] void onError(png_structp png, png_const_charp text) {
  auto* error = static_cast<Failure*>(png_get_error_ptr(png));
  if (!error->ours) error->set(text);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep data, size_t length) {
  auto* st = static_cast<ReadState*>(png_get_io_ptr(png));
  if (!st->read(data, length)) png_error(png, st->error.text);
  if ((png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR && length == 8 && !st->checkHeader(data))
    png_error(png, st->error.text);
}

int onChunk(png_structp png, png_unknown_chunkp chunk) {
  auto* st = static_cast<ReadState*>(png_get_user_chunk_ptr(png));
  return st->takeChunk(*chunk);
}

// The decoding steps; libpng may longjmp out of here back into readPng, so
// this function too holds nothing with a destructor.
void decode(png_structp png, png_infop info, ReadState* st) {
  png_set_read_fn(png, st, readData);
  // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND goes to onChunk, which
  // keeps or skips it; libpng's own per-chunk and count limits are raised so
  // that only checkHeader's bounds apply.
  png_set_read_user_chunk_fn(png, st, onChunk);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxChunks);
  png_set_user_limits(png, ol::codec::kMaxSide, ol::codec::kMaxSide);
  // A damaged ancillary chunk (an annotation) fails the file instead of vanishing.
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);

  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (!ol::codec::sizeAllowed(width, height)) png_error(png, "the picture is too large");

  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (hasTrns && (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB)) {
    png_color_16p trans = nullptr;
    png_get_tRNS(png, info, nullptr, nullptr, &trans);
    if (trans) st->setKey(colorType, bitDepth, trans);
  }
  if (bitDepth == 16) png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrns) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const bool alpha = hasTrns || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unsupported pixel layout");
  if (!st->allocate(width, height, alpha)) png_error(png, st->error.text);

  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, st->row(y), nullptr);
      // The program was told to end meanwhile: the rest is not decoded.
      if ((y & 255) == 255 && !decodingProgress()) {
        st->fail("the opening was stopped");
        png_error(png, st->error.text);
      }
    }
  png_read_end(png, info); // the chunks after the image, up to IEND
}

bool readPng(ReadState* st) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st->error, onError, onWarning);
  if (!png) {
    st->fail("out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    st->fail("out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  decode(png, info, st);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// ---------------------------------------------------------------- writing
//
// The file is written here rather than by libpng, so that its image data can
// be compressed on several cores (PngDeflate.h): the signature, IHDR, the
// image data in IDAT chunks, the list's chunks, IEND (PNG specification, 5).

constexpr qsizetype kIdatBytes = 128 * 1024;
// Chunk data from this size on has its CRC worked out in parts on the
// machine's cores, joined with crc32_combine (an embedded picture of a tall
// page runs to tens of megabytes).
constexpr size_t kParallelCrcBytes = size_t(4) << 20;
constexpr size_t kCrcPartBytes = size_t(1) << 20;

// The CRC of a chunk: over its type and then its data (PNG specification, 5.3).
uLong chunkCrc(const char* type, const char* data, size_t length) {
  const uLong typeCrc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(type), 4);
  const auto* bytes = reinterpret_cast<const Bytef*>(data);
  // Asked once: the count is read from the system's files at every call,
  // which costs more than the CRC of the small chunks a file has hundreds of.
  static const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  if (length < kParallelCrcBytes || cores < 2) return crc32_z(typeCrc, bytes, length);
  const size_t parts = std::min<size_t>(cores, length / kCrcPartBytes);
  const size_t step = (length + parts - 1) / parts;
  std::vector<uLong> crcs(parts, 0);
  std::vector<std::thread> helpers;
  auto part = [&](size_t i) {
    const size_t from = i * step, n = std::min(step, length - from);
    crcs[i] = crc32_z(crc32_z(0, nullptr, 0), bytes + from, n);
  };
  for (size_t i = 1; i < parts; ++i) {
    try {
      helpers.emplace_back(part, i);
    } catch (const std::system_error&) {
      part(i); // no thread to be had: this one does it
    }
  }
  part(0);
  for (std::thread& t : helpers)
    t.join();
  uLong crc = typeCrc;
  for (size_t i = 0; i < parts; ++i)
    crc = crc32_combine(crc, crcs[i], z_off_t(std::min(step, length - i * step)));
  return crc;
}

// What a streamed chunk writes, passed on to the file as it comes, its
// length and CRC kept on the way.
class FramingDevice final : public QIODevice {
public:
  FramingDevice(TStream& target, const char* type) : target(target) {
    crc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(type), 4);
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  uLong crc = 0;
  qint64 length = 0;

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 n) override {
    if (target.write(data, n) != n) return -1;
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), size_t(n));
    length += n;
    return n;
  }

private:
  TStream& target;
};

class ChunkWriter {
public:
  explicit ChunkWriter(TStream& stream) : stream(stream) {}

  // A chunk whose data its class writes here and now: the length is filled
  // in once it is known (the stream must not be sequential).
  void streamedChunk(TChunk& chunk) {
    const QByteArray& type = chunk.Name();
    const qint64 start = stream.pos();
    char head[8] = {};
    std::memcpy(head + 4, type.constData(), 4);
    put(head, 8);
    FramingDevice data(stream, type.constData());
    if (!chunk.SaveToStream(data) || data.length > qint64(PNG_UINT_31_MAX))
      throw Exception(QStringLiteral("Error writing PNG chunk \"%1\"").arg(QString::fromLatin1(type)));
    const qint64 end = stream.pos();
    qToBigEndian(quint32(data.length), head);
    if (!stream.seek(start)) throw Exception(QStringLiteral("Cannot write the PNG image: Stream write error"));
    put(head, 4);
    if (!stream.seek(end)) throw Exception(QStringLiteral("Cannot write the PNG image: Stream write error"));
    char tail[4];
    qToBigEndian(quint32(data.crc), tail);
    put(tail, 4);
  }

  void signature() { put("\x89PNG\r\n\x1a\n", 8); }

  void chunk(const char* type, const QByteArray& data) { chunk(type, data.constData(), data.size()); }

  // Image data as it comes, in IDAT chunks of kIdatBytes (the last one
  // shorter) once idatEnd() is called.
  void idat(const char* bytes, size_t length) {
    while (length > 0) {
      if (pending.isEmpty() && length >= size_t(kIdatBytes)) {
        // A whole chunk's worth: framed where it lies, not copied first.
        chunk("IDAT", bytes, kIdatBytes);
        bytes += kIdatBytes;
        length -= size_t(kIdatBytes);
        continue;
      }
      const size_t n = std::min(length, size_t(kIdatBytes - pending.size()));
      pending.append(bytes, qsizetype(n));
      bytes += n;
      length -= n;
      if (pending.size() == kIdatBytes) idatEnd();
    }
  }
  void idatEnd() {
    if (pending.isEmpty()) return;
    chunk("IDAT", pending);
    pending.resize(0); // the buffer is kept for the next chunk
  }

private:
  void chunk(const char* type, const char* data, qsizetype length) {
    char head[8];
    qToBigEndian(quint32(length), head);
    std::memcpy(head + 4, type, 4);
    put(head, 8);
    const uLong crc = chunkCrc(type, data, size_t(length));
    put(data, length);
    char tail[4];
    qToBigEndian(quint32(crc), tail);
    put(tail, 4);
  }

  // Whatever way the stream fails, the save reports it as its own error.
  void put(const char* bytes, qsizetype n) {
    bool written = false;
    try {
      written = stream.write(bytes, n) == n;
    } catch (...) {
    }
    if (!written) throw Exception(QStringLiteral("Cannot write the PNG image: Stream write error"));
  }

  TStream& stream;
  QByteArray pending;
};

QByteArray headerChunk(const ol::png::RowSource& rows) {
  QByteArray ihdr(13, '\0');
  qToBigEndian(quint32(rows.width), ihdr.data());
  qToBigEndian(quint32(rows.height), ihdr.data() + 4);
  ihdr[8] = 8;                  // bits per sample
  ihdr[9] = rows.alpha ? 6 : 2; // RGBA or RGB
  return ihdr;                  // deflate, adaptive filtering, no interlace: all 0
}

// A chunk as the file gets it: its type and data, or the chunk itself when
// it writes its data as the file is written.
struct FramedChunk {
  QByteArray type;
  QByteArray data;
  TChunk* streamed = nullptr;
};

// The whole file: the picture's rows, then the chunks in order.
void writeFile(TStream& stream, const ol::png::RowSource& rows, const std::vector<FramedChunk>& chunks) {
  ChunkWriter out(stream);
  out.signature();
  out.chunk("IHDR", headerChunk(rows));
  if (!ol::png::compressImageData(rows, [&out](const char* bytes, size_t length) { out.idat(bytes, length); }))
    throw Exception(QStringLiteral("Cannot write the PNG image: out of memory"));
  out.idatEnd();
  for (const FramedChunk& chunk : chunks) {
    if (chunk.streamed)
      out.streamedChunk(*chunk.streamed);
    else
      out.chunk(chunk.type.constData(), chunk.data);
  }
  out.chunk("IEND", QByteArray());
}

QByteArray deflateText(const QByteArray& text) {
  uLongf size = compressBound(uLong(text.size()));
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.constData()),
                uLong(text.size()), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.truncate(qsizetype(size));
  return out;
}

// Inflates a complete zlib stream of at most `limit` bytes; false otherwise,
// found as soon as the limit is passed.
bool inflateText(const char* data, qsizetype size, qsizetype limit, QByteArray& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = uInt(size);
  out.clear();
  char buffer[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    const qsizetype produced = qsizetype(sizeof buffer - z.avail_out);
    if (out.size() + produced > limit)
      rc = Z_MEM_ERROR;
    else
      out.append(buffer, produced);
    if (rc == Z_OK && z.avail_in == 0 && produced == 0) rc = Z_DATA_ERROR; // cut off
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

} // namespace

// ---------------------------------------------------------------- chunks

TChunk::TChunk(TPngImage* owner, const QByteArray& name) : owner(owner), name(name) {
  if (!validChunkName(name) || !isAncillary(name))
    throw Exception(QStringLiteral("Invalid PNG chunk type \"%1\"").arg(QString::fromLatin1(name)));
}

TChunk::~TChunk() = default;

bool TChunk::LoadFromStream(TStream& stream, const QByteArray&, int size) {
  if (size < 0) return false;
  data = stream.read(size);
  return data.size() == size;
}

bool TChunk::SaveToStream(TStream& stream) { return stream.write(data) == data.size(); }

bool TChunk::SaveToBytes(QByteArray& bytes) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (!SaveToStream(buffer)) return false;
  bytes = buffer.data();
  return true;
}

void TChunk::Assign(const TChunk& source) { data = source.data; }

void TChunkzTXt::SetKeyword(const QString& value) { keyword = value.toLatin1(); }

bool TChunkzTXt::LoadFromStream(TStream& stream, const QByteArray& chunkName, int size) {
  if (!TChunk::LoadFromStream(stream, chunkName, size)) return false;
  const QByteArray& bytes = Data();
  const qsizetype end = bytes.indexOf('\0');
  if (end < 1 || end + 2 > bytes.size() || bytes[end + 1] != 0) return false; // method 0 only
  // The writer's rule: a text read is a text that can be written again.
  if (!validKeyword(bytes.left(end))) return false;
  QByteArray inflated;
  if (!inflateText(bytes.constData() + end + 2, bytes.size() - end - 2, textLimit, inflated)) return false;
  keyword = bytes.left(end);
  text = inflated;
  return true;
}

bool TChunkzTXt::SaveToStream(TStream& stream) {
  if (!validKeyword(keyword)) return false;
  const QByteArray packed = deflateText(text);
  if (packed.isEmpty()) return false;
  Data() = keyword + '\0' + '\0' + packed;
  return TChunk::SaveToStream(stream);
}

void TChunkzTXt::Assign(const TChunk& source) {
  TChunk::Assign(source);
  if (const auto* z = dynamic_cast<const TChunkzTXt*>(&source)) {
    keyword = z->keyword;
    text = z->text;
  }
}

void RegisterChunk(const QByteArray& type, TChunkFactory factory) {
  if (!validChunkName(type) || !isAncillary(type) || type == TChunkzTXt::Type || !factory)
    throw Exception(QStringLiteral("Cannot register PNG chunk type \"%1\"").arg(QString::fromLatin1(type)));
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.classes[type] = std::move(factory);
}

void UnregisterChunk(const QByteArray& type) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.classes.erase(type);
}

TChunk* TPNGList::Item(int index) const {
  if (index < 0 || index >= Count()) throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
  return items[size_t(index)].get();
}

TChunk* TPNGList::Add(std::unique_ptr<TChunk> chunk) {
  if (!chunk) throw Exception(QStringLiteral("Cannot add a missing PNG chunk"));
  items.push_back(std::move(chunk));
  return items.back().get();
}

// ---------------------------------------------------------------- picture

TPngImage::TPngImage() : chunks(this) {}
TPngImage::~TPngImage() = default;

void TPngImage::LoadFromStream(TStream& stream) {
  ReadState st;
  st.stream = &stream;
  st.owner = this;
  {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    st.classes = r.classes;
  }
  st.classes[QByteArray(TChunkzTXt::Type)] = [](TPngImage* o) { return std::make_unique<TChunkzTXt>(o); };
  if (!readPng(&st))
    throw EInvalidGraphic(QStringLiteral("Invalid PNG image: %1.").arg(QString::fromUtf8(st.error.text)));

  image = std::move(st.image);
  chunks.items = std::move(st.chunks);
  keyColor = st.keyColor;
  derivedKeyColor.reset();
  SetTransparent(image.format() == QImage::Format_ARGB32);
}

void TPngImage::SaveToStream(TStream& stream) const {
  if (Empty()) throw Exception(QStringLiteral("Cannot save an empty PNG image"));
  // Chunk classes run their own code here, before anything is written: an
  // exception of theirs leaves the stream untouched.
  // (A streamed chunk's own code runs as the file is written.)
  std::vector<FramedChunk> framed;
  for (const auto& chunk : chunks) {
    if (chunk->Streamed() && !stream.isSequential()) {
      framed.push_back({chunk->Name(), {}, chunk.get()});
      continue;
    }
    QByteArray data;
    if (!chunk->SaveToBytes(data) || data.size() > qsizetype(PNG_UINT_31_MAX))
      throw Exception(QStringLiteral("Error writing PNG chunk \"%1\"").arg(QString::fromLatin1(chunk->Name())));
    framed.push_back({chunk->Name(), std::move(data), nullptr});
  }
  writeFile(stream, ol::png::rowsOf(image), framed);
}

void SavePngRows(const ol::png::RowSource& rows, TStream& stream) {
  if (rows.width <= 0 || rows.height <= 0) throw Exception(QStringLiteral("Cannot save an empty PNG image"));
  writeFile(stream, rows, std::vector<FramedChunk>());
}

void TPngImage::AssignImage(const QImage& pixels) {
  QImage stored = ol::codec::toStoredFormat(pixels);
  chunks.Clear();
  image = std::move(stored);
  keyColor.reset();
  derivedKeyColor.reset();
  SetTransparent(image.format() == QImage::Format_ARGB32);
}

void TPngImage::Assign(const TGraphic& source) {
  if (&source == this) return;
  const auto* png = dynamic_cast<const TPngImage*>(&source);
  if (!png) {
    AssignImage(source.ToImage());
    return;
  }
  std::vector<std::unique_ptr<TChunk>> copies;
  for (const auto& chunk : png->chunks) {
    const TChunkFactory factory = factoryFor(chunk->Name());
    std::unique_ptr<TChunk> copy = factory ? factory(this) : std::make_unique<TChunk>(this, chunk->Name());
    copy->Assign(*chunk);
    copies.push_back(std::move(copy));
  }
  image = png->image;
  chunks.items = std::move(copies);
  keyColor = png->keyColor;
  derivedKeyColor = png->derivedKeyColor;
  SetTransparent(png->Transparent());
}

TColor TPngImage::TransparentColor() const {
  if (keyColor) return *keyColor;
  if (image.format() != QImage::Format_ARGB32) return clNone;
  if (!derivedKeyColor) derivedKeyColor = ol::codec::uniformTransparentColor(image);
  return *derivedKeyColor;
}

TChunkzTXt* TPngImage::AddzTXt(const QString& keyword, const QString& text) {
  const QByteArray k = keyword.toLatin1();
  if (!validKeyword(k)) throw Exception(QStringLiteral("Invalid PNG text keyword \"%1\"").arg(keyword));
  auto* chunk = chunks.Add<TChunkzTXt>();
  chunk->SetKeyword(keyword);
  chunk->SetText(text);
  return chunk;
}

std::optional<QString> TPngImage::zTXtText(const QString& keyword) const {
  for (const auto& chunk : chunks)
    if (const auto* z = dynamic_cast<const TChunkzTXt*>(chunk.get()); z && z->Keyword() == keyword) return z->Text();
  return std::nullopt;
}
