// What the annotation tests share: a page that lends its painting document
// and badge picture, an options form with the display options, a desktop of
// known size, and annotations built from a settings record the way the
// editor builds them.
#pragma once
#include "tests/support/AssertionLog.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedUi.h"

#include <QStringList>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>

namespace ol::test {

class FakePage : public TAnnotationPage {
public:
  FakePage() : badge(createBadgePicture()) {}
  QTextDocument* getPaintingDocument() override { return &document; }
  bool isTextEditorShown() override { return bEditorShown; }
  TBitmap* getBadgePicture() override { return badge.get(); }

  QTextDocument document;
  std::unique_ptr<TBitmap> badge;
  bool bEditorShown = false;
};

// The options form with the display options, all on.
class DisplayOptions {
public:
  DisplayOptions() {
    form.setObjectName(QStringLiteral("VornikapOptions"));
    for (const char* name : {"chkDisplayAnnotations", "chkDisplayCalloutLines", "chkDisplayShadows"}) {
      auto* box = new TCheckBox(&form);
      box->SetName(QString::fromLatin1(name));
      box->SetChecked(true);
    }
    setLiveOptionsForm(&form);
  }
  ~DisplayOptions() { setLiveOptionsForm(nullptr); }
  void set(const char* name, bool on) {
    static_cast<TCheckBox*>(TRegistryOptions::findControl(QString::fromLatin1(name), &form))->SetChecked(on);
  }
  TForm form;
};

// The record the editor starts every new annotation from, with all four
// parts shown around the shape rectangle R.
inline TAnnotationSettings defaultSettings(TRect R = TRect(100, 100, 200, 160)) {
  TAnnotationSettings s;
  s.bVisible = true;
  s.nNumberPosition = 1;
  s.text.bVisible = true;
  s.text.bActive = true;
  s.text.strFontName = QStringLiteral("Arial");
  s.text.nFontSize = 11;
  s.text.color = 0;
  s.text.nSnapping = 5;
  s.text.rect = R;
  s.text.bFilled = true;
  s.text.backColor = 0xD1FFFF;
  s.text.frameColor = 0x808080;
  s.text.strText = QStringLiteral("Note");
  s.shape.bVisible = true;
  s.shape.bFilled = true;
  s.shape.color = 0x008000;
  s.shape.frameColor = 0;
  s.shape.nShapeType = 0;
  s.shape.rect = R;
  s.shape.nOpacity = 60;
  s.line.bVisible = true;
  s.line.leftEnd = 2;
  s.line.rightEnd = 1;
  s.line.nPenWidth = 1;
  s.line.color = clRed;
  s.line.rect = TRect(R.Right, R.Bottom, R.Left, R.Top);
  s.line.frameColor = 0x00009B;
  s.number.bVisible = false;
  return s;
}

// A 32-bit canvas of one colour.
inline std::unique_ptr<TBitmap> solidBitmap(int w, int h, TColor color = clWhite) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(w, h);
  b->Canvas()->Brush->SetColor(color);
  b->Canvas()->FillRect(TRect(0, 0, w, h));
  return b;
}

// A pixel as 0xRRGGBB.
inline QRgb rgbAt(TBitmap& b, int x, int y) { return b.Image().pixel(x, y) & 0xFFFFFF; }

// The grey that black blended at alpha over white gives.
inline QRgb greyOverWhite(int alpha) {
  const unsigned v = ol::gdi::blendChannel(0, 255, static_cast<unsigned>(alpha));
  return (v << 16) | (v << 8) | v;
}

// Records the assertions reported while it lives.
class AnnotationTest : public ::testing::Test {
protected:
  std::unique_ptr<TQKShape> make(const TAnnotationSettings& s) {
    auto shape = std::make_unique<TQKShape>(&page);
    shape->importSettings(s);
    return shape;
  }
  FakeWindowSystem desktop;
  DisplayOptions options;
  FakePage page;
};

} // namespace ol::test
