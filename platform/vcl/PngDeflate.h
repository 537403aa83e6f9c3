// The image data of a PNG file (PNG specification, 10 and 11.2.4): the
// picture's rows as 8-bit RGB (RGB32) or RGBA (ARGB32), each behind its filter
// byte, in one zlib stream. Filters and level are chosen on screen captures:
// the Up filter on every row (rows of a screen repeat the row above them
// more than anything else) and zlib level 2 give files within a
// few percent of level 6 at a third of the time; adaptive filter selection
// costs 40% more time for about 1%.
//
// A picture of a megapixel and more is compressed in pieces of rows on the
// machine's cores, as parallel gzip tools do: each piece is deflated on its
// own, primed with the 32 KiB of filtered rows before it (so that it loses
// next to nothing against one long stream) and ended by a full flush on a
// byte boundary; the pieces, one after the other behind the zlib header, are
// one valid deflate stream, and its Adler-32 is combined from theirs. The
// calling thread compresses pieces too, and hands them on in order as they
// are done, so only the pieces under way are held. Smaller pictures take one
// piece on the calling thread.
#pragma once
#include <QImage>
#include <cstddef>
#include <functional>

namespace ol::png {

// A picture given row by row, so that one made of others (a difference of
// two) need not exist as a whole: its size, whether its alpha is kept, and
// `row`, which gives row y as 32-bit pixels in the byte order of RGB32, in
// memory of its own or written into `scratch` (room for `width` pixels). Rows
// are asked for from several threads at once, each with its own scratch.
struct RowSource {
  int width = 0;
  int height = 0;
  bool alpha = false;
  std::function<const uchar*(int y, uchar* scratch)> row;
};

// The rows of an RGB32 or ARGB32 picture, read in place.
RowSource rowsOf(const QImage& image);

// Bytes of the zlib stream, in order, on the calling thread.
using ImageDataSink = std::function<void(const char* bytes, size_t length)>;

// Hands the zlib stream of the picture's image data to `sink`. False when
// memory ran out (the sink may have had the start of the stream). What the
// sink throws comes out of here once every helper thread has stopped.
bool compressImageData(const RowSource& rows, const ImageDataSink& sink);

} // namespace ol::png
