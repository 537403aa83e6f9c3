// libjpeg reports fatal errors through its error manager's error_exit, which
// must not return; ours longjmps. As with libpng, the functions that run
// libjpeg calls (decodeJpeg/decodeSteps, encodeJpeg/encodeSteps) and the
// source and destination callbacks hold no object with a destructor: all C++
// state lives in a DecodeState/EncodeState owned by the caller.
#include "platform/vcl/Jpeg.h"

#include "platform/vcl/CodecSupport.h"
#include "platform/vcl/DecodingProgress.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first; jerror.h names the
// arithmetic-coding messages only after jpeglib.h's configuration.
#include <jpeglib.h>
#include <jerror.h>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 rows are handed to libjpeg as B, G, R, X bytes");

namespace {

constexpr size_t kIoBuffer = 64 * 1024;
// A progressive file keeps all its coefficients: up to 6 bytes per pixel
// beside the 4 of the picture.
constexpr long kMaxLibjpegMemory = long(ol::codec::kMaxPixelBytes) * 3 / 2;
// Real progressive files have about ten scans, encoders' own limits are
// near a hundred; more only burn time, each scan a pass over the whole
// picture. Counted as each scan's header arrives.
constexpr int kMaxScans = 100;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char text[JMSG_LENGTH_MAX] = {};
  bool ours = false; // a reason of our own that libjpeg's message must not replace
};

void failWith(j_common_ptr cinfo, const char* reason, int code) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::strncpy(err->text, reason, sizeof err->text - 1);
  err->ours = true;
  cinfo->err->msg_code = code;
  cinfo->err->error_exit(cinfo);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (!err->ours) cinfo->err->format_message(cinfo, err->text);
  std::longjmp(err->jump, 1);
}

// Warnings are shown nowhere, but those that say the picture data is cut
// off or damaged end the read: libjpeg would go on and fill the rest of a
// picture of any declared size with grey, as if the file held it.
void onMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return; // trace messages
  switch (cinfo->err->msg_code) {
  case JWRN_HIT_MARKER:
  case JWRN_JPEG_EOF:
  case JWRN_HUFF_BAD_CODE:
  case JWRN_ARITH_BAD_CODE:
  case JWRN_MUST_RESYNC:
  case JWRN_NOT_SEQUENTIAL:
  case JWRN_BOGUS_PROGRESSION:
    failWith(cinfo, "the picture data is damaged or cut off", cinfo->err->msg_code);
    break;
  default:
    break; // extraneous bytes between markers and the like: the picture is whole
  }
}

// Called as each row of scans is read in and each row is put out, so also
// while a progressive file is taken in whole before its first row comes.
void onProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    failWith(cinfo, "the file has too many scans", JERR_NOT_COMPILED);
  // The program was told to end meanwhile: the rest is not decoded.
  if (!decodingProgress()) failWith(cinfo, "the opening was stopped", JERR_NOT_COMPILED);
}

// ---------------------------------------------------------------- reading

struct DecodeState {
  jpeg_decompress_struct cinfo{};
  ErrorManager err;
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  TStream* stream = nullptr;
  JOCTET* buffer = nullptr; // kIoBuffer bytes, owned by the caller
  ol::codec::GrowingImage rows; // the picture, grown as its rows are decoded
  TJPEGPerformance performance = jpBestQuality;
  bool cmyk = false;
  bool invertedCmyk = false;

  size_t read() noexcept {
    try {
      const qint64 got = stream->read(reinterpret_cast<char*>(buffer), qint64(kIoBuffer));
      return got > 0 ? size_t(got) : 0;
    } catch (...) {
      return 0;
    }
  }
  bool start(JDIMENSION width, JDIMENSION height) noexcept {
    return rows.start(int(width), int(height), QImage::Format_RGB32);
  }
  JSAMPROW row(JDIMENSION y) noexcept { return rows.row(int(y)); }
};

DecodeState* stateOf(j_decompress_ptr cinfo) { return reinterpret_cast<DecodeState*>(cinfo->client_data); }

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
  DecodeState* st = stateOf(cinfo);
  const size_t got = st->read();
  // A truncated file is an error, not a picture padded with grey.
  if (got == 0)
    failWith(reinterpret_cast<j_common_ptr>(cinfo), "the file ends before the picture does", JERR_INPUT_EOF);
  st->source.next_input_byte = st->buffer;
  st->source.bytes_in_buffer = got;
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = cinfo->src;
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    src->fill_input_buffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

// Adobe CMYK as written by most programs (inverted) or plain CMYK, to RGB32.
void cmykToRgb32(uchar* row, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    uchar* p = row + 4 * x;
    int c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    const int r = c * k / 255, g = m * k / 255, b = y * k / 255;
    p[0] = uchar(b);
    p[1] = uchar(g);
    p[2] = uchar(r);
    p[3] = 0xFF;
  }
}

// libjpeg may longjmp out of here back into decodeJpeg: nothing with a destructor here.
void decodeSteps(DecodeState* st) {
  j_decompress_ptr cinfo = &st->cinfo;
  jpeg_create_decompress(cinfo);
  cinfo->client_data = st;
  cinfo->mem->max_memory_to_use = kMaxLibjpegMemory;
  st->progress.progress_monitor = onProgress;
  cinfo->progress = &st->progress;
  st->source.init_source = initSource;
  st->source.fill_input_buffer = fillInput;
  st->source.skip_input_data = skipInput;
  st->source.resync_to_restart = jpeg_resync_to_restart;
  st->source.term_source = termSource;
  cinfo->src = &st->source;

  jpeg_read_header(cinfo, TRUE);
  if (!ol::codec::sizeAllowed(cinfo->image_width, cinfo->image_height))
    failWith(reinterpret_cast<j_common_ptr>(cinfo), "the picture is too large", JERR_IMAGE_TOO_BIG);
  st->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  st->invertedCmyk = st->cmyk && cinfo->saw_Adobe_marker;
  cinfo->out_color_space = st->cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  const bool fast = st->performance == jpBestSpeed;
  cinfo->dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
  cinfo->do_fancy_upsampling = fast ? FALSE : TRUE;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 4 || !st->start(cinfo->output_width, cinfo->output_height))
    failWith(reinterpret_cast<j_common_ptr>(cinfo), "the picture is too large", JERR_IMAGE_TOO_BIG);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = st->row(cinfo->output_scanline);
    if (!row) failWith(reinterpret_cast<j_common_ptr>(cinfo), "the picture is too large", JERR_IMAGE_TOO_BIG);
    jpeg_read_scanlines(cinfo, &row, 1);
    if (st->cmyk) cmykToRgb32(row, cinfo->output_width, st->invertedCmyk);
  }
  jpeg_finish_decompress(cinfo);
}

bool decodeJpeg(DecodeState* st) {
  st->cinfo.err = jpeg_std_error(&st->err.pub);
  st->err.pub.error_exit = onError;
  st->err.pub.emit_message = onMessage;
  if (setjmp(st->err.jump)) {
    jpeg_destroy_decompress(&st->cinfo);
    return false;
  }
  decodeSteps(st);
  return true; // the caller destroys the struct once it has taken the unread bytes
}

// ---------------------------------------------------------------- writing

struct EncodeState {
  jpeg_compress_struct cinfo{};
  ErrorManager err;
  jpeg_destination_mgr dest{};
  TStream* stream = nullptr;
  JOCTET* buffer = nullptr; // kIoBuffer bytes, owned by the caller
  QImage image;
  int quality = 90;
  TJPEGPerformance performance = jpBestQuality;
  bool progressive = false;

  bool write(size_t count) noexcept {
    try {
      return stream->write(reinterpret_cast<const char*>(buffer), qint64(count)) == qint64(count);
    } catch (...) {
      return false;
    }
  }
  JSAMPROW row(JDIMENSION y) noexcept { return const_cast<JSAMPROW>(image.constScanLine(int(y))); }
};

EncodeState* stateOf(j_compress_ptr cinfo) { return reinterpret_cast<EncodeState*>(cinfo->client_data); }

void initDestination(j_compress_ptr cinfo) {
  EncodeState* st = stateOf(cinfo);
  st->dest.next_output_byte = st->buffer;
  st->dest.free_in_buffer = kIoBuffer;
}

boolean emptyOutput(j_compress_ptr cinfo) {
  EncodeState* st = stateOf(cinfo);
  if (!st->write(kIoBuffer)) failWith(reinterpret_cast<j_common_ptr>(cinfo), "Stream write error", JERR_FILE_WRITE);
  initDestination(cinfo);
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  EncodeState* st = stateOf(cinfo);
  if (!st->write(kIoBuffer - st->dest.free_in_buffer))
    failWith(reinterpret_cast<j_common_ptr>(cinfo), "Stream write error", JERR_FILE_WRITE);
}

// libjpeg may longjmp out of here back into encodeJpeg: nothing with a destructor here.
void encodeSteps(EncodeState* st) {
  j_compress_ptr cinfo = &st->cinfo;
  jpeg_create_compress(cinfo);
  cinfo->client_data = st;
  st->dest.init_destination = initDestination;
  st->dest.empty_output_buffer = emptyOutput;
  st->dest.term_destination = termDestination;
  cinfo->dest = &st->dest;
  cinfo->image_width = JDIMENSION(st->image.width());
  cinfo->image_height = JDIMENSION(st->image.height());
  cinfo->input_components = 4;
  cinfo->in_color_space = JCS_EXT_BGRX; // RGB32 rows as they are
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, st->quality, TRUE);
  const bool fast = st->performance == jpBestSpeed;
  cinfo->dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
  cinfo->optimize_coding = fast ? FALSE : TRUE;
  if (st->progressive) jpeg_simple_progression(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = st->row(cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
}

bool encodeJpeg(EncodeState* st) {
  st->cinfo.err = jpeg_std_error(&st->err.pub);
  st->err.pub.error_exit = onError;
  st->err.pub.emit_message = onMessage;
  if (setjmp(st->err.jump)) {
    jpeg_destroy_compress(&st->cinfo);
    return false;
  }
  encodeSteps(st);
  jpeg_destroy_compress(&st->cinfo);
  return true;
}

} // namespace

void TJPEGImage::LoadFromStream(TStream& stream) {
  QByteArray buffer(qsizetype(kIoBuffer), Qt::Uninitialized);
  DecodeState st;
  st.stream = &stream;
  st.buffer = reinterpret_cast<JOCTET*>(buffer.data());
  st.performance = performance;
  if (!decodeJpeg(&st))
    throw EInvalidGraphic(QStringLiteral("Invalid JPEG image: %1.").arg(QString::fromUtf8(st.err.text)));
  // Give back what was read beyond the picture, so that what follows it in
  // the stream can be read next.
  const qint64 unread = qint64(st.source.bytes_in_buffer);
  jpeg_destroy_decompress(&st.cinfo);
  if (unread > 0 && !stream.isSequential()) stream.seek(stream.pos() - unread);
  image = st.rows.take();
}

void TJPEGImage::SaveToStream(TStream& stream) const {
  if (Empty()) throw Exception(QStringLiteral("Cannot save an empty JPEG image"));
  QByteArray buffer(qsizetype(kIoBuffer), Qt::Uninitialized);
  EncodeState st;
  st.stream = &stream;
  st.buffer = reinterpret_cast<JOCTET*>(buffer.data());
  st.image = image;
  st.quality = quality;
  st.performance = performance;
  st.progressive = progressive;
  if (!encodeJpeg(&st))
    throw Exception(QStringLiteral("Cannot write the JPEG image: %1").arg(QString::fromUtf8(st.err.text)));
}

void TJPEGImage::AssignImage(const QImage& pixels) {
  image = pixels.format() == QImage::Format_RGB32 ? pixels : pixels.convertToFormat(QImage::Format_RGB32);
}

void TJPEGImage::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
    image = jpeg->image;
    quality = jpeg->quality;
    performance = jpeg->performance;
    progressive = jpeg->progressive;
    return;
  }
  AssignImage(source.ToImage());
}

void TJPEGImage::SetCompressionQuality(int value) { quality = qBound(1, value, 100); }
