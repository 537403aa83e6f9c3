// The image settings dialog: where the preview of a picture goes, the
// checker pattern's size at each preview scale, picking the transparent
// colour from the preview or the colour dialog, and the box that turns it
// all on and off.
#include "editor/uImageSettingsForm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/ScriptedUi.h"

#include <QTest>
#include <gtest/gtest.h>

namespace ol::test {
namespace {

std::unique_ptr<TBitmap> picture(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(qRgb(0x10, 0x20, 0x30));
  // A red square in the top-left quarter.
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x)
      image.setPixel(x, y, qRgb(0xFF, 0, 0));
  b->AssignImage(image);
  return b;
}

TEST(ImageSettingsTest, ThePreviewFitsThePictureAndIsCentredAboveTheCheckBox) {
  struct Case {
    int w, h, fw, fh;
  };
  const Case cases[] = {
      {520, 130, 260, 65}, {100, 400, 65, 260}, {100, 100, 260, 260},
      {3000, 2000, 260, 173}, {16, 16, 260, 260}, {259, 260, 259, 260},
  };
  TImageSettingsForm form;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(TImageSettingsForm::fitPreview(c.w, c.h), QSize(c.fw, c.fh));
    auto bitmap = picture(c.w, c.h);
    form.setImage(bitmap.get(), false, 0);
    EXPECT_EQ(form.imgPreview->BoundsRect(), Bounds((368 - c.fw) / 2, (312 - c.fh) / 2, c.fw, c.fh));
    EXPECT_EQ(form.Bevel1->BoundsRect(), Bounds((368 - c.fw) / 2 - 1, (312 - c.fh) / 2 - 1, c.fw + 3, c.fh + 3));
    EXPECT_EQ(form.previewPicture().size(), QSize(c.w, c.h));
  }
}

TEST(ImageSettingsTest, TheCheckerPatternKeepsItsScreenSizeAndIsNeverEmpty) {
  struct Case {
    int w, h, pw, ph;
  };
  const Case cases[] = {
      {520, 130, 32, 32}, // scale 0.5
      {260, 260, 16, 16}, // 1
      {130, 130, 8, 8},   // 2
      {100, 400, 24, 24}, // 0.65: 16 / 0.65 = 24.6
      {32, 32, 1, 1},     // 8.125: 1.97
      {16, 16, 1, 1},     // 16.25: would be 0
      {1, 1, 1, 1},       // 260
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(TImageSettingsForm::patternSize(c.w, c.h, TImageSettingsForm::fitPreview(c.w, c.h)), QSize(c.pw, c.ph));
  }
  // The preview of a tiny transparent picture shows the pattern, not black.
  TImageSettingsForm form;
  auto icon = picture(16, 16);
  form.setImage(icon.get(), true, 0x0000FF); // red, as a TColor
  EXPECT_EQ(form.pattern().size(), QSize(1, 1));
  const QRgb shown = form.previewPicture().pixel(2, 2) | 0xFF000000;
  EXPECT_NE(shown, qRgb(0xFF, 0, 0));
  EXPECT_NE(shown, qRgb(0, 0, 0));
}

TEST(ImageSettingsTest, AClickOnThePreviewPicksThePixelWhileTheBoxIsTicked) {
  TImageSettingsForm form;
  auto bitmap = picture(520, 130); // shown at 260 x 65
  form.setImage(bitmap.get(), false, 0);
  EXPECT_FALSE(form.chkTransparentImage->Checked());
  EXPECT_FALSE(form.imgPreview->Enabled());
  EXPECT_FALSE(form.clrTransparentColor->Enabled());
  const TColor before = form.swatchColor();
  form.imgPreviewMouseDown(form.imgPreview, mbLeft, 0, 200, 50);
  EXPECT_EQ(form.swatchColor(), before);

  form.chkTransparentImage->SetChecked(true); // fires its click
  EXPECT_TRUE(form.imgPreview->Enabled());
  EXPECT_TRUE(form.clrTransparentColor->Enabled());
  // (200, 50) of the preview is (400, 100) of the picture: the dark part.
  form.imgPreviewMouseDown(form.imgPreview, mbLeft, 0, 200, 50);
  EXPECT_EQ(form.swatchColor(), TColor(0x302010));
  EXPECT_TRUE(bitmap->Transparent());
  EXPECT_EQ(bitmap->TransparentColor(), TColor(0x302010));
  // The dark pixels now let the pattern through; the red ones stay.
  EXPECT_NE(form.previewPicture().pixel(400, 100) | 0xFF000000, qRgb(0x10, 0x20, 0x30));
  EXPECT_EQ(form.previewPicture().pixel(10, 10) | 0xFF000000, qRgb(0xFF, 0, 0));
  // (10, 10) of the preview is (20, 20) of the picture: red.
  form.imgPreviewMouseDown(form.imgPreview, mbLeft, 0, 10, 10);
  EXPECT_EQ(form.swatchColor(), TColor(0x0000FF));
  EXPECT_TRUE(form.isTransparent());

  // Unticked again: the picture is drawn whole.
  form.chkTransparentImage->SetChecked(false);
  EXPECT_FALSE(bitmap->Transparent());
  EXPECT_EQ(form.previewPicture().pixel(400, 100) | 0xFF000000, qRgb(0x10, 0x20, 0x30));
}

TEST(ImageSettingsTest, TheSwatchTakesTheColourDialogsChoiceAndACancelChangesNothing) {
  TImageSettingsForm form;
  auto bitmap = picture(100, 100);
  form.setImage(bitmap.get(), true, 0x00FF00);
  EXPECT_TRUE(form.chkTransparentImage->Checked());
  EXPECT_EQ(form.swatchColor(), TColor(0x00FF00));
  ui().answerColorDialog(std::nullopt);
  form.clrTransparentColorMouseDown(form.clrTransparentColor, mbLeft, 0, 1, 1);
  ASSERT_EQ(ui().calls().size(), 1u);
  EXPECT_EQ(ui().calls()[0].rgb, 0x00FF00u);
  EXPECT_EQ(form.swatchColor(), TColor(0x00FF00));
  ui().answerColorDialog(0x112233); // RGB
  form.clrTransparentColorMouseDown(form.clrTransparentColor, mbLeft, 0, 1, 1);
  EXPECT_EQ(form.swatchColor(), TColor(0x332211));
  EXPECT_EQ(bitmap->TransparentColor(), TColor(0x332211));
  // Unticked, the swatch opens nothing.
  form.chkTransparentImage->SetChecked(false);
  form.clrTransparentColorMouseDown(form.clrTransparentColor, mbLeft, 0, 1, 1);
  EXPECT_EQ(ui().calls().size(), 2u);
  EXPECT_EQ(form.Caption(), QStringLiteral("Specify Image settings"));
}

} // namespace
} // namespace ol::test
