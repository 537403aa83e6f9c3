/*
 * Checks how TPicture loads files. The extension, in upper or lower case, decides which graphic
 * class is made, and the size must come through. A load that throws must leave the earlier graphic
 * in place.
 */
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/PngImage.h"
#include "tests/support/TestUtil.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TPicture, LoadsTheClassItsExtensionNames) {
  QTemporaryDir dir;
  QImage img(5, 3, QImage::Format_RGB32);
  img.fill(qRgb(1, 2, 3));
  struct Case {
    const char* name;
    const char* format;
    std::function<bool(TGraphic*)> isKind;
  };
  const Case cases[] = {
      {"a.BMP", "BMP", [](TGraphic* g) { return dynamic_cast<TBitmap*>(g) != nullptr; }},
      {"a.jpeg", "JPEG", [](TGraphic* g) { return dynamic_cast<TJPEGImage*>(g) != nullptr; }},
      {"a.Jpg", "JPEG", [](TGraphic* g) { return dynamic_cast<TJPEGImage*>(g) != nullptr; }},
      {"a.gif", "GIF", [](TGraphic* g) { return dynamic_cast<TGIFImage*>(g) != nullptr; }},
      {"a.png", "PNG", [](TGraphic* g) { return dynamic_cast<TPngImage*>(g) != nullptr; }},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    // Qt reads GIF but does not write it, so TGIFImage makes this file itself.
    if (QByteArray(c.format) == "GIF") {
      TGIFImage gif;
      gif.AssignImage(img);
      gif.SaveToFile(path);
    } else {
      ASSERT_TRUE(img.save(path, c.format)) << c.name;
    }
    TPicture picture;
    picture.LoadFromFile(path);
    EXPECT_TRUE(c.isKind(picture.Graphic())) << c.name;
    EXPECT_EQ(picture.Width(), 5) << c.name;
    EXPECT_EQ(picture.Height(), 3) << c.name;
  }
}

TEST(TPicture, AFailedLoadKeepsThePictureAsItWas) {
  QTemporaryDir dir;
  QImage img(2, 2, QImage::Format_RGB32);
  img.fill(Qt::white);
  const QString good = dir.filePath(QStringLiteral("good.png"));
  ASSERT_TRUE(img.save(good, "PNG"));
  TPicture picture;
  picture.LoadFromFile(good);
  // The address is kept, so the check below asks for the very same object and not just an equal
  // picture.
  const TGraphic* before = picture.Graphic();

  const QString bad = dir.filePath(QStringLiteral("bad.png"));
  // A right signature with no chunks after it gets past a look at the first bytes and must fail in
  // the decoding.
  ASSERT_TRUE(ol::test::writeFile(bad, "\x89PNG\r\n\x1a\n truncated"));
  EXPECT_THROW(picture.LoadFromFile(bad), EInvalidGraphic);
  // This file was never written, and its extension is none of those loaded above.
  EXPECT_THROW(picture.LoadFromFile(dir.filePath(QStringLiteral("x.tif"))), EInvalidGraphic);
  EXPECT_EQ(picture.Graphic(), before);
  EXPECT_EQ(picture.Width(), 2);
}
