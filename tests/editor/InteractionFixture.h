// What the tests of a page's interaction share: a page shown in a window of
// its own, so that its canvas takes real mouse events and real drags, the
// current tool, and the mouse and keys as the user works them.
#pragma once
#include "tests/editor/PageFixture.h"

#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/win32/KeyMap.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/support/ControlDrags.h"

#include <QTest>

namespace ol::test {

class InteractionTest : public PageTest {
protected:
  InteractionTest() {
    clock.nNow = 100000;
    // The further options the page's interaction reads, as the options form
    // has them.
    for (const char* name : {"scbShapeStyle", "scbPointerStyle", "scbTextStyle"}) {
      auto* box = new TComboBox(&options);
      box->SetName(QString::fromLatin1(name));
      box->SetStyle(csDropDown);
      box->SetText(QStringLiteral("Set style..."));
    }
    for (const char* name : {"chkFloatingToolbar", "chkRememberVisibility"}) {
      auto* box = new TCheckBox(&options);
      box->SetName(QString::fromLatin1(name));
    }
    auto* confirm = new TComboBox(&options);
    confirm->SetName(QStringLiteral("cmbConfirmExit"));
    confirm->addItems({QStringLiteral("Ask"), QStringLiteral("Exit"), QStringLiteral("Don't Exit")});
    confirm->setCurrentIndex(0);
  }
  void setStyleOption(const char* name, const QString& text) {
    static_cast<TComboBox*>(TRegistryOptions::findControl(QString::fromLatin1(name), &options))->SetText(text);
  }
  ~InteractionTest() override {
    vcl::ControlDrag::instance().end(false);
    vcl::ControlDrag::instance().findTarget = nullptr;
  }

  // A page of a w x h pattern in a window of its own, away from where the
  // magnifier opens.
  std::unique_ptr<TEditForm> visiblePage(int w = 640, int h = 480) {
    auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, patternBitmap(w, h));
    page->setGeometry(400, 300, 800, 600);
    page->startEditing(false, false);
    page->show();
    exposed = QTest::qWaitForWindowExposed(page.get());
    // The offscreen screen is smaller than the page's window.
    dragsFindControlsIn(page.get());
    return page;
  }

  void useTool(TToolButton* TMainEditor::*tool) { editor.selectToolButton(editor.*tool); }

  // A box (its shape alone) on the page, selected; with `recorded`, its
  // drawing is in the history as the user's would be.
  TQKShape* selectedBox(TEditForm& page, TRect r, bool recorded = false) {
    TQKShape* a = addBox(page, r);
    page.selectShape(a);
    if (recorded) page.addUndoStep(uoShapeAdded, a);
    return a;
  }

  // Canvas point of an image point.
  static QPoint at(const TEditForm& page, TPoint image) {
    const TPoint o = page.getCanvasOffset();
    return QPoint(image.x + o.x, image.y + o.y);
  }

  // The user's mouse on the canvas, at image points. Held keys go both into
  // the events and into the key state the page reads.
  void press(TEditForm& page, TPoint p, Qt::KeyboardModifiers keys = {}, Qt::MouseButton button = Qt::LeftButton) {
    holdKeys(keys);
    pointAt(page, p);
    QTest::mousePress(page.pbScreen, button, keys, at(page, p));
  }
  void moveTo(TEditForm& page, TPoint p, Qt::KeyboardModifiers keys = {}) {
    holdKeys(keys);
    pointAt(page, p);
    QTest::mouseMove(page.pbScreen, at(page, p));
  }
  void release(TEditForm& page, TPoint p, Qt::KeyboardModifiers keys = {}) {
    holdKeys(keys);
    pointAt(page, p);
    QTest::mouseRelease(page.pbScreen, Qt::LeftButton, keys, at(page, p));
    holdKeys({});
  }
  // A drag from one image point to another through a point on the way.
  void drag(TEditForm& page, TPoint from, TPoint to, Qt::KeyboardModifiers keys = {}) {
    press(page, from, keys);
    moveTo(page, TPoint((from.x + to.x) / 2 + 7, (from.y + to.y) / 2 + 7), keys);
    moveTo(page, to, keys);
    release(page, to, keys);
  }
  void click(TEditForm& page, TPoint p, Qt::KeyboardModifiers keys = {}) {
    press(page, p, keys);
    release(page, p, keys);
  }

  // The cursor position the page reads (the auto-scroll timer asks it)
  // follows the events.
  static void pointAt(TEditForm& page, TPoint p) { ui().setCursor(page.pbScreen->mapToGlobal(at(page, p))); }
  void holdKeys(Qt::KeyboardModifiers keys) {
    ui().setKeyDown(VK_SHIFT, keys & Qt::ShiftModifier);
    ui().setKeyDown(VK_LCONTROL, keys & Qt::ControlModifier);
    ui().setKeyDown(VK_LMENU, keys & Qt::AltModifier);
  }

  // A key typed on the page's canvas, as the user types it: pressed and
  // released, through the page's key preview. The key if it reached the
  // canvas, 0 if the page kept it.
  WORD keyDown(TEditForm& page, WORD key, TShiftState shift = 0) {
    return typeOnCanvas(page, qtKeyOf(key), modifiersOf(shift)) ? key : 0;
  }
  static Qt::KeyboardModifiers modifiersOf(TShiftState shift) {
    Qt::KeyboardModifiers keys;
    if (shift & ssShift) keys |= Qt::ShiftModifier;
    if (shift & ssCtrl) keys |= Qt::ControlModifier;
    if (shift & ssAlt) keys |= Qt::AltModifier;
    return keys;
  }
  // The Qt key the platform reads as this virtual key.
  static Qt::Key qtKeyOf(WORD vk) {
    for (int k = Qt::Key_Space; k <= Qt::Key_AsciiTilde; ++k)
      if (keys::vkFromQtKey(k) == vk) return Qt::Key(k);
    for (int k = Qt::Key_Escape; k <= Qt::Key_F35; ++k)
      if (keys::vkFromQtKey(k) == vk) return Qt::Key(k);
    ADD_FAILURE() << "no Qt key for virtual key " << vk;
    return Qt::Key_unknown;
  }
  // Whether the press reached the canvas past the page's preview.
  static bool typeOnCanvas(TEditForm& page, Qt::Key key, Qt::KeyboardModifiers keys = {}) {
    // QTest presses the modifiers first, as keys of their own.
    struct Seen final : QObject {
      explicit Seen(Qt::Key k) : key(k) {}
      Qt::Key key;
      bool pressed = false;
      bool eventFilter(QObject*, QEvent* e) override {
        pressed = pressed || (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == key);
        return false;
      }
    } seen(key);
    page.pbScreen->installEventFilter(&seen);
    QTest::keyPress(page.pbScreen, key, keys);
    QTest::keyRelease(page.pbScreen, key, keys);
    page.pbScreen->removeEventFilter(&seen);
    return seen.pressed;
  }

  static TRect normalized(const TRect& r) {
    return TRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                 std::max(r.Top, r.Bottom));
  }

  // A canvas pixel far from a change, marked before the change is rendered:
  // only a whole render paints it again.
  static constexpr QRgb kMarked = qRgb(1, 2, 3);
  static void markCanvas(TEditForm& page, QPoint marker) { page.pCanvasBmp->Image().setPixel(marker, kMarked); }
  // After the change was rendered: whether that render left the marker alone.
  // The canvas is then rendered whole, and every other pixel must be what
  // the whole render gives.
  static bool keptMarkerAndMatchesAWholeRender(TEditForm& page, QPoint marker) {
    QImage shown = page.pCanvasBmp->Image().copy();
    const bool kept = shown.pixel(marker) == kMarked;
    page.renderCanvas(true, false);
    const QImage whole = page.pCanvasBmp->Image();
    if (kept) shown.setPixel(marker, whole.pixel(marker));
    int differ = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        if (whole.pixel(x, y) != shown.pixel(x, y) && differ++ == 0) first = QPoint(x, y);
    EXPECT_EQ(differ, 0) << "first at " << first.x() << "," << first.y();
    return kept;
  }

  bool exposed = false;
};

} // namespace ol::test
