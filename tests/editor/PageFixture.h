// What the page tests share: a desktop of known size and pixels, an options
// form with the options the page reads, a clock that never sleeps, an
// editor window, pages made from a bitmap, and annotations that count their
// destruction.
#pragma once
#include "editor/uAnnotation.h"
#include "annotation/uAnnotationCtrl.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "base/uFormOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/base/ModuleFolder.h"
#include "tests/support/AssertionLog.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedUi.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/VirtualKeys.h"

#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace ol::test {

// An annotation that counts how often annotations of its kind were destroyed.
class CountedShape : public TQKShape {
public:
  explicit CountedShape(TAnnotationPage* page) : TQKShape(page) {}
  ~CountedShape() override { ++destroyed; }
  static inline int destroyed = 0;
};

// A bitmap whose pixel (x, y) is a colour made from x and y.
inline std::unique_ptr<TBitmap> patternBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF));
  b->AssignImage(image);
  return b;
}

// Every pixel different from its neighbours, so that a blur changes each.
inline std::unique_ptr<TBitmap> noiseBitmap(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      image.setPixel(x, y, seed | 0xFF000000u);
    }
  auto b = std::make_unique<TBitmap>();
  b->AssignImage(image);
  return b;
}

// A bitmap that counts how often bitmaps of its kind were destroyed.
class CountedBitmap : public TBitmap {
public:
  ~CountedBitmap() override { ++destroyed; }
  static inline int destroyed = 0;
};

// The operation of an effect over r: a patch of the page's edited pixels
// there, inverted (what the effects of the selection tool bar keep).
inline TBmpOperation invertOperation(TEditForm& page, TRect r, bool elliptic = false) {
  auto patch = std::make_unique<TBitmap>();
  patch->SetHandleType(bmDIB);
  patch->SetSize(r.Width(), r.Height());
  QImage copy =
      page.pDisplayBmp->Image().copy(r.Left, r.Top, r.Width(), r.Height()).convertToFormat(QImage::Format_RGB32);
  copy.invertPixels();
  patch->Image() = copy;
  if (elliptic) return TBmpOperation(CreateEllipticRgn(r.Left, r.Top, r.Right, r.Bottom), boInvert, std::move(patch));
  return TBmpOperation(r, boInvert, std::move(patch));
}

// An annotation of the counting kind with a shape over r (and a text box
// there too, with withText), on the page.
inline TQKShape* addBox(TEditForm& page, TRect r, bool withText = false) {
  TAnnotationSettings s;
  page.setDefaultAnnotationSettings(s);
  s.shape.bVisible = true;
  s.shape.rect = r;
  s.text.bVisible = withText;
  s.text.rect = r;
  s.line.bVisible = false;
  s.number.bVisible = false;
  return page.addShape(&s, std::make_unique<CountedShape>(&page));
}

// The edited picture's pixels, opaque.
inline QImage displayPixels(const TEditForm& page) {
  return page.pDisplayBmp ? page.pDisplayBmp->Image().convertToFormat(QImage::Format_RGB32) : QImage();
}

class PageTest : public ::testing::Test {
protected:
  PageTest() {
    options.setObjectName(QStringLiteral("VornikapOptions"));
    for (const char* name : {"chkDisplayAnnotations", "chkDisplayCalloutLines", "chkDisplayNumbers",
                             "chkDisplayShadows", "chkAddMouseCursor", "chkEmbedNativeInfo"}) {
      auto* box = new TCheckBox(&options);
      box->SetName(QString::fromLatin1(name));
    }
    for (const char* name : {"cmbAnnotationPlacement", "cmbNumberPlacement", "cmbAnnotationCtlFont"}) {
      auto* box = new TComboBox(&options);
      box->SetName(QString::fromLatin1(name));
      box->addItems({QStringLiteral("First"), QStringLiteral("Second")});
      box->setCurrentIndex(0);
    }
    // The pen's colour and width, as the options form has them.
    auto* penColor = new TColorBox(&options);
    penColor->SetName(QStringLiteral("clrPenColor"));
    penColor->SetSelected(0x00FFFF);
    auto* penSize = new TUpDown(&options);
    penSize->SetName(QStringLiteral("spnPenSize"));
    penSize->SetMax(100);
    penSize->SetPosition(5);
    setLiveOptionsForm(&options);
    ws.screen = TSize(640, 480);
    ws.screenImage = QImage(640, 480, QImage::Format_RGB32);
    ws.screenImage.fill(qRgb(10, 20, 30));
    CountedShape::destroyed = 0;
    CountedBitmap::destroyed = 0;
  }

  void TearDown() override {
    if (!bAssertionsExpected) {
      EXPECT_TRUE(asserts.expressions.isEmpty())
          << "failed assertions: " << asserts.expressions.join(QStringLiteral("; ")).toStdString();
    }
  }

  static FakeWindowSystem::Window window(uintptr_t id, TRect r, HWND parent = nullptr) {
    FakeWindowSystem::Window w;
    w.handle = hwndFromId(id);
    w.rect = r;
    w.parent = parent;
    return w;
  }

  void setOption(const char* name, bool on) {
    static_cast<TCheckBox*>(TRegistryOptions::findControl(QString::fromLatin1(name), &options))->SetChecked(on);
  }

  // A page of a w x h pattern, editing started, shown.
  std::unique_ptr<TEditForm> shownPage(int w = 640, int h = 480) {
    auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, patternBitmap(w, h));
    page->resize(800, 600);
    page->startEditing(false, false);
    page->FormShow(page.get());
    return page;
  }

  // First: the settings file lies in a folder of the test's own.
  ModuleFolder module;
  struct StandaloneSettings {
    StandaloneSettings() { selectSettingsFile(hmStandalone); }
  } settings;
  FakeWindowSystem ws;
  FakeClock clock;
  AssertionLog asserts;
  bool bAssertionsExpected = false;
  TForm options;
  // Unsets the options form only once the editor is gone: an editor closed
  // with a drawing still open (a test stopped early) reads the options.
  struct LiveOptions {
    ~LiveOptions() { setLiveOptionsForm(nullptr); }
  } liveOptions;
  TMainEditor editor;
};

} // namespace ol::test
