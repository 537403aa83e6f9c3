// Every picture decoder asks the decoders' progress hook on its way through
// a picture, so that the program's windows keep answering during a long
// decode and a program told to end stops it: a hook that says stop fails the
// decode at once; one that says go on leaves the picture whole. The pictures
// are the crafted ones the program's tests open, checked first against Qt's
// own readers.
#include "platform/vcl/Bmp.h"
#include "platform/vcl/DecodingProgress.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/SysUtils.h"
#include "tests/platform/CodecTestUtil.h"
#include "tests/support/CraftedPictures.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ol::test;

namespace {

constexpr int kWidth = 320, kHeight = 640;
const QRgb kColour = qRgb(0x33, 0x66, 0x99);

QByteArray encoded(const TGraphic& graphic) {
  TMemoryStream bytes;
  graphic.SaveToStream(bytes);
  return bytes.data();
}

QImage flat(QRgb colour) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

struct Decoder {
  const char* name;
  QByteArray file;
  const char* qtFormat; // Qt's reader of the format, for the independent check
  QRgb colour;          // of every pixel
  std::function<std::unique_ptr<TGraphic>()> make;
};

std::vector<Decoder> decoders() {
  TPngImage png;
  png.AssignImage(flat(kColour));
  TJPEGImage baseline;
  baseline.AssignImage(flat(qRgb(128, 128, 128)));
  QByteArray bmp = pictures::bmpHeaders(kWidth, kHeight, kColour);
  bmp += QByteArray(qsizetype(kWidth) * kHeight, '\0');
  return {
      {"PNG", encoded(png), "png", kColour, [] { return std::make_unique<TPngImage>(); }},
      {"baseline JPEG", encoded(baseline), "jpeg", qRgb(128, 128, 128), [] { return std::make_unique<TJPEGImage>(); }},
      {"progressive JPEG", pictures::slowJpeg(kWidth, kHeight, 3, 2), "jpeg", qRgb(128, 128, 128),
       [] { return std::make_unique<TJPEGImage>(); }},
      {"GIF", pictures::slowGif(kWidth, kHeight, kColour), "gif", kColour,
       [] { return std::make_unique<TGIFImage>(); }},
      {"BMP", bmp, "bmp", kColour, [] { return std::make_unique<TBitmap>(); }},
  };
}

// Every pixel of the picture is `colour` (within a JPEG's rounding).
bool allOf(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) > 1 || std::abs(qGreen(p) - qGreen(colour)) > 1 ||
          std::abs(qBlue(p) - qBlue(colour)) > 1)
        return false;
    }
  return true;
}

class DecodingProgressTest : public ::testing::Test {
protected:
  void TearDown() override { setDecodingProgress({}); }
};

} // namespace

TEST_F(DecodingProgressTest, TheCraftedPicturesAreWhatQtsOwnReadersMakeOfThem) {
  for (const Decoder& d : decoders()) {
    SCOPED_TRACE(d.name);
    const QImage read = qtDecode(d.file, d.qtFormat);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(allOf(read, d.colour));
  }
}

TEST_F(DecodingProgressTest, AHookThatSaysStopFailsEveryDecodeAtItsFirstAsking) {
  for (const Decoder& d : decoders()) {
    SCOPED_TRACE(d.name);
    int calls = 0;
    setDecodingProgress([&calls] {
      ++calls;
      return false;
    });
    const std::unique_ptr<TGraphic> graphic = d.make();
    QString message;
    try {
      load(*graphic, d.file);
    } catch (const EInvalidGraphic& e) {
      message = e.Message;
    }
    EXPECT_TRUE(message.contains(QLatin1String("the opening was stopped"))) << message.toStdString();
    EXPECT_EQ(calls, 1) << "the decode went on after the hook said stop";
  }
}

TEST_F(DecodingProgressTest, AHookThatSaysGoOnIsAskedAndLeavesThePictureWhole) {
  for (const Decoder& d : decoders()) {
    SCOPED_TRACE(d.name);
    int calls = 0;
    setDecodingProgress([&calls] {
      ++calls;
      return true;
    });
    const std::unique_ptr<TGraphic> graphic = d.make();
    ASSERT_NO_THROW(load(*graphic, d.file));
    EXPECT_GT(calls, 0);
    const QImage image = graphic->ToImage();
    EXPECT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(allOf(image, d.colour));
  }
}
