/*
 * Gives Qt windows the behaviour of VCL forms, and adds the screen cursors, the scroll box and the
 * handing on of previewed keys. A modal run goes from ShowModal through the UI seam to
 * runModalLoop, which waits in a nested event loop; setting a result, closing, hiding or deleting
 * the form ends that loop through pModalLoop. The scroll box watches its content's children with
 * an event filter and sizes the content to reach the farthest shown control, from which
 * QScrollArea works out its bars.
 */
#include "platform/vcl/Forms.h"

#include "platform/ui/Seams.h"
#include "platform/ui/Transients.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <vector>

TForm::TForm(QWidget* owner) : QWidget(owner, Qt::Window), TControl(this) { setAttribute(Qt::WA_DeleteOnClose, false); }

TForm::~TForm() {
  // A form deleted while it runs modally (by a handler inside the loop) must
  // not leave the loop waiting for a result that never comes.
  if (pModalLoop) pModalLoop->exit();
}

// A result of 0 means none yet and leaves the loop running. One set while OnShow runs finds no
// loop and is just stored; runModalLoop looks for it before it waits.
void TForm::SetModalResult(int result) {
  nModalResult = result;
  if (bModal && result != 0 && pModalLoop) pModalLoop->exit();
}

int TForm::ShowModal() {
  if (isVisible()) throw Exception(QStringLiteral("Cannot make a visible window modal"));
  nModalResult = 0;
  // A handler may delete the form during the loop: the result is still returned, but no member is
  // touched then.
  QPointer<TForm> self(this);
  const int result = ol::ui::seam().showModal(this, [this] { return runModalLoop(); });
  // As in VCL, the form keeps the result it was closed with.
  if (self) nModalResult = result;
  return result;
}

int TForm::runModalLoop() {
  QPointer<TForm> self(this);
  const Qt::WindowModality oldModality = windowModality();
  // Qt takes up a new modality when the window is shown, so it is set before Show() and put back
  // after hide().
  setWindowModality(Qt::ApplicationModal);
  // Owned by the window it was opened from, as a modal form is on Windows.
  if (!parentWidget()) ol::ui::keepAboveOwner(this, ol::ui::ownerWindowFor(this));
  bModal = true;
  nModalResult = 0;
  // As in VCL, a form shown after the application was told to terminate
  // ends at once.
  if (Application->Terminated())
    nModalResult = mrCancel;
  else
    Show();
  QEventLoop loop;
  pModalLoop = &loop;
  // An OnShow handler may already have set a result or hidden the form; waiting then could go on
  // for ever.
  if (nModalResult == 0 && isVisible()) loop.exec(QEventLoop::DialogExec);
  // The form was deleted and its destructor ended the loop, so no member may be used from here on.
  if (!self) return mrCancel;
  // The loop is a local of this call, so the pointer must not outlive it. Clearing both before
  // hide() makes hideEvent treat this as an ordinary hide.
  pModalLoop = nullptr;
  bModal = false;
  hide();
  setWindowModality(oldModality);
  // The loop can end without a result, for instance when the application quits; that counts as
  // cancel.
  if (nModalResult == 0) nModalResult = mrCancel;
  return nModalResult;
}

void TForm::Show() {
  show();
  raise();
}

void TForm::Close() {
  // A modal form is not hidden here: ending the loop makes runModalLoop hide it.
  if (bModal) {
    SetModalResult(mrCancel);
    return;
  }
  hide();
}

TWindowState TForm::WindowState() const {
  const Qt::WindowStates s = windowState();
  // Minimised is tested first, because a window minimised from the maximised state can carry both
  // flags.
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  // Clears just these two flags, so that others, such as full screen, survive.
  Qt::WindowStates s = windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
  if (state == wsMaximized)
    s |= Qt::WindowMaximized;
  else if (state == wsMinimized)
    s |= Qt::WindowMinimized;
  setWindowState(s);
}

void TForm::SetFormStyle(TFormStyle style) {
  if (style == nFormStyle) return;
  nFormStyle = style;
  applyWindowFlags();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == nBorderStyle) return;
  nBorderStyle = style;
  applyWindowFlags();
}

// Builds the flags from both styles each time, since setWindowFlags replaces the whole set: a
// border change would otherwise lose staying on top.
void TForm::applyWindowFlags() {
  Qt::WindowFlags f;
  switch (nBorderStyle) {
  case bsNone:
    f = Qt::Window | Qt::FramelessWindowHint;
    break;
  case bsDialog:
    f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
        Qt::WindowCloseButtonHint;
    break;
  case bsToolWindow:
  case bsSizeToolWin:
    f = Qt::Tool;
    break;
  default:
    f = Qt::Window;
    break;
  }
  if (nFormStyle == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
  // setWindowFlags hides a visible window, so its visibility is read first and restored
  // afterwards. That show runs showEvent again, and with it OnShow.
  const bool wasVisible = isVisible();
  setWindowFlags(f);
  if (wasVisible) show();
}

int TForm::Left() const { return x(); }
int TForm::Top() const { return y(); }
int TForm::Width() const { return frameGeometry().width(); }
int TForm::Height() const { return frameGeometry().height(); }
// Both side borders together. Qt knows no frame before the window has been shown, so this is 0
// until then.
int TForm::FrameWidth() const { return frameGeometry().width() - width(); }
int TForm::FrameHeight() const { return frameGeometry().height() - height(); }

void TForm::SetBounds(int left, int top, int w, int h) {
  // For a window, move() places the frame and resize() sizes the client.
  // Qt drops a maximised state when the geometry is set; VCL keeps it and
  // changes the bounds the form returns to.
  const Qt::WindowStates state = windowState();
  move(left, top);
  // With a frame taking 16 by 39, bounds of 400 by 300 give a client area of 384 by 261; bounds
  // smaller than the frame give 0.
  resize(std::max(0, w - FrameWidth()), std::max(0, h - FrameHeight()));
  if (windowState() != state) setWindowState(state);
}

void TForm::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect g = screen->geometry();
  // On a 1920 by 1080 screen at 0,0 a form of 800 by 600, frame included, lands at 560,240.
  move(g.x() + (g.width() - Width()) / 2, g.y() + (g.height() - Height()) / 2);
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, such as a restore from minimised, and must
  // not move the form again.
  if (!event->spontaneous()) {
    switch (nPosition) {
    case poScreenCenter:
    case poDesktopCenter:
    case poMainFormCenter:
    case poOwnerFormCenter:
      CenterOnScreen();
      break;
    default:
      break;
    }
  }
  fireFromUser(OnShow);
}

void TForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Minimising can send a spontaneous hide, which must not cancel a modal form or raise OnHide.
  if (event->spontaneous()) return;
  if (bModal && pModalLoop) {
    if (nModalResult == 0) nModalResult = mrCancel;
    pModalLoop->exit();
  }
  fireFromUser(OnHide);
}

void TForm::closeEvent(QCloseEvent* event) {
  // The close button of the window frame comes this way. Unlike Close(), it keeps a result that
  // was set before.
  if (bModal) {
    if (nModalResult == 0) nModalResult = mrCancel;
    if (pModalLoop) pModalLoop->exit();
  }
  event->accept();
}

TButton* TForm::findButton(bool wantDefault) const {
  const auto buttons = findChildren<TButton*>();
  for (TButton* b : buttons) {
    // findChildren goes through all levels and also finds buttons in forms owned by this one,
    // which GetParentForm rules out. isVisibleTo leaves out a button on a hidden panel. The first
    // match wins.
    if (GetParentForm(b) != this || !b->isVisibleTo(const_cast<TForm*>(this)) || !b->isEnabled()) continue;
    if (wantDefault ? b->Default() : b->Cancel()) return b;
  }
  return nullptr;
}

void TForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (TButton* b = findButton(false)) {
      event->accept();
      // Click may end or delete the form, so the event is accepted before it and the form is not
      // used after it.
      ol::vcl::runGuarded([b] { b->Click(); });
      return;
    }
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
             (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // A focused button takes Enter ahead of the default button. The keypad's Enter carries
    // KeypadModifier, which the test above masks out.
    TButton* b = qobject_cast<TButton*>(focusWidget());
    if (!b) b = findButton(true);
    if (b) {
      event->accept();
      ol::vcl::runGuarded([b] { b->Click(); });
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

// The search starts with the control itself, so a form gives itself. A window of another kind ends
// it with null, even when a form owns that window.
TForm* GetParentForm(QWidget* control) {
  for (QWidget* w = control; w; w = w->parentWidget()) {
    if (auto* f = qobject_cast<TForm*>(w)) return f;
    if (w->isWindow()) return nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------- TScreen

namespace {
TScreen gScreen;
}

TScreen* Screen = &gScreen;

QCursor TScreen::Cursors(int number) const {
  const auto it = mCursors.find(number);
  // A registered cursor goes before the built-in one of the same number; a number known to neither
  // gives the arrow.
  if (it != mCursors.end()) return it->second;
  switch (number) {
  case -2:
    return QCursor(Qt::ArrowCursor);
  case -3:
    return QCursor(Qt::CrossCursor);
  case -4:
    return QCursor(Qt::IBeamCursor);
  case -6:
    return QCursor(Qt::SizeBDiagCursor);
  case -7:
    return QCursor(Qt::SizeVerCursor);
  case -8:
    return QCursor(Qt::SizeFDiagCursor);
  case -9:
    return QCursor(Qt::SizeHorCursor);
  case -11:
    return QCursor(Qt::WaitCursor);
  case -21:
    return QCursor(Qt::PointingHandCursor);
  case -22:
    return QCursor(Qt::SizeAllCursor);
  default:
    return QCursor(Qt::ArrowCursor);
  }
}

void TScreen::SetCursors(int number, const QCursor& cursor) { mCursors[number] = cursor; }

void TScreen::SetCursor(int number) {
  // Because of this early return, a cursor registered anew under the current number is not shown
  // until the number changes.
  if (number == nCursor) return;
  nCursor = number;
  // Empties Qt's whole stack of override cursors, entries pushed by other code included, so at
  // most one stands afterwards.
  while (QGuiApplication::overrideCursor())
    QGuiApplication::restoreOverrideCursor();
  if (number != 0) QGuiApplication::setOverrideCursor(Cursors(number));
}

// ---------------------------------------------------------------- TScrollBox

namespace {
QScrollBar* barOf(TScrollBox* box, Qt::Orientation o) {
  return o == Qt::Horizontal ? box->horizontalScrollBar() : box->verticalScrollBar();
}
} // namespace

bool TControlScrollBar::Visible() const {
  const Qt::ScrollBarPolicy p =
      nOrientation == Qt::Horizontal ? pBox->horizontalScrollBarPolicy() : pBox->verticalScrollBarPolicy();
  if (p == Qt::ScrollBarAlwaysOn) return true;
  if (p == Qt::ScrollBarAlwaysOff) return false;
  return !barOf(pBox, nOrientation)->isHidden();
}

// Fixes the policy either way: after a call the bar no longer comes and goes with the content.
void TControlScrollBar::SetVisible(bool on) {
  const Qt::ScrollBarPolicy p = on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (nOrientation == Qt::Horizontal)
    pBox->setHorizontalScrollBarPolicy(p);
  else
    pBox->setVerticalScrollBarPolicy(p);
}

int TControlScrollBar::Position() const { return barOf(pBox, nOrientation)->value(); }
// QScrollBar holds the value within its limits: with content 1000 high in a view of 300, asking
// for 900 gives 700.
void TControlScrollBar::SetPosition(int position) { barOf(pBox, nOrientation)->setValue(position); }

int TControlScrollBar::Range() const {
  const QWidget* content = pBox->widget();
  if (!content) return 0;
  return nOrientation == Qt::Horizontal ? content->width() : content->height();
}

int TControlScrollBar::Size() const { return pBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pBox); }

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent), TControl(this) {
  setFrameShape(QFrame::NoFrame);
  // The content keeps the size UpdateRange gives it; a resizable widget would be fitted to the
  // view instead.
  setWidgetResizable(false);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("ScrollBoxContent"));
  content->resize(0, 0);
  setWidget(content);
  content->installEventFilter(this);
  resize(185, 41);
}

TScrollBox::~TScrollBox() = default;

int TScrollBox::ClientWidth() const {
  int w = width() - 2 * frameWidth();
  if (const_cast<TScrollBox*>(this)->vert.Visible()) w -= vert.Size();
  return std::max(0, w);
}

int TScrollBox::ClientHeight() const {
  int h = height() - 2 * frameWidth();
  if (const_cast<TScrollBox*>(this)->horz.Visible()) h -= horz.Size();
  return std::max(0, h);
}

void TScrollBox::UpdateRange() {
  QWidget* content = widget();
  if (!content || bUpdatingRange) return;
  // Resizing the content can send events that lead back here or to controlChanged; both turn away
  // while the flag is set.
  bUpdatingRange = true;
  QRect extent(0, 0, 0, 0);
  for (QObject* o : content->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Measured from the origin: controls ending at 110,50 and 250,100 give 250 by 100. isHidden,
    // unlike isVisible, does not depend on the box being on screen.
    if (w && !w->isHidden()) extent = extent.united(QRect(0, 0, w->x() + w->width(), w->y() + w->height()));
  }
  if (content->size() != extent.size()) content->resize(extent.size());
  bUpdatingRange = false;
}

// An invalid rectangle stands for not shown: before is invalid for a control that appears, now for
// one that goes.
void TScrollBox::controlChanged(const QRect& before, const QRect& now) {
  QWidget* content = widget();
  if (!content || bUpdatingRange) return;
  // Only a control that reached the range's right or bottom edge can shrink
  // it: then every control is looked at again. Otherwise the range only
  // grows to take the control in, however many controls the box holds.
  const QSize range = content->size();
  // In a range of 250 by 100, a control ending at 250 that moves left needs the full pass; one
  // ending at 110,50 does not.
  const bool atEdge = before.isValid() && (before.x() + before.width() >= range.width() ||
                                           before.y() + before.height() >= range.height());
  if (atEdge) {
    UpdateRange();
    return;
  }
  if (!now.isValid()) return;
  const QSize grown(std::max(range.width(), now.x() + now.width()), std::max(range.height(), now.y() + now.height()));
  if (grown != range) content->resize(grown);
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
  QWidget* content = widget();
  if (watched == content && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)) {
    QObject* child = static_cast<QChildEvent*>(event)->child();
    if (event->type() == QEvent::ChildAdded && child->isWidgetType()) {
      child->installEventFilter(this);
      // Shown, it counts; a new control usually shows itself later.
      if (!static_cast<QWidget*>(child)->isHidden()) {
        const QRect now = static_cast<QWidget*>(child)->geometry();
        shownControls.insert(child, now);
        controlChanged(QRect(), now);
      }
    } else if (event->type() == QEvent::ChildRemoved) {
      // A child being removed may already be half destroyed, so its pointer serves only as a key
      // and its last place comes from shownControls.
      if (const auto it = shownControls.constFind(child); it != shownControls.cend()) {
        const QRect before = *it;
        shownControls.erase(it);
        controlChanged(before, QRect());
      }
    }
  } else if (content && watched->parent() == content && watched->isWidgetType()) {
    // A control moved to another parent keeps this filter; the parent test above leaves its events
    // alone.
    auto* control = static_cast<QWidget*>(watched);
    const auto known = shownControls.find(watched);
    // Copied by value, because the insert below overwrites the entry.
    const QRect before = known != shownControls.end() ? *known : QRect();
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show: {
      // A hidden control can be moved and sized without effect on the range; its Show event brings
      // it in.
      if (control->isHidden()) break;
      const QRect now = control->geometry();
      shownControls.insert(watched, now);
      controlChanged(before, now);
      break;
    }
    case QEvent::Hide:
      // Hidden with the box, it still takes its room.
      if (!control->isHidden()) break;
      if (known != shownControls.end()) shownControls.erase(known);
      controlChanged(before, QRect());
      break;
    default:
      break;
    }
  }
  // QScrollArea's own filter has to see the content's resize, or the scroll bars would not follow
  // the new range.
  return QScrollArea::eventFilter(watched, event);
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
  // The base goes first, so the handler finds the scroll bars already fitted to the new size.
  QScrollArea::resizeEvent(event);
  fireFromUser(OnResize);
}

void TScrollBox::wheelEvent(QWheelEvent* event) {
  if (OnMouseWheel) {
    // Stays false when the handler throws before setting it, and the box then scrolls as usual.
    bool handled = false;
    const QPoint p = event->position().toPoint();
    ol::vcl::runGuarded([&] {
      OnMouseWheel(this, ol::vcl::shiftStateOf(event), event->angleDelta().y(), TPoint(p.x(), p.y()), handled);
    });
    if (handled) {
      event->accept();
      return;
    }
  }
  QScrollArea::wheelEvent(event);
}

// ---------------------------------------------------------------- key preview

namespace {
// The previews whose handed-on keys are under way (keys sent from inside a
// handler nest).
std::vector<const void*> vPassingPreviews;
} // namespace

namespace ol::vcl {

// Sends a copy and marks the preview as busy meanwhile, so that isPassingKeyOn lets it recognise
// its own key coming round. The preview pointer is compared, never followed.
void passKeyOn(const void* preview, QObject* receiver, QKeyEvent* key) {
  std::unique_ptr<QKeyEvent> copy(key->clone());
  vPassingPreviews.push_back(preview);
  // Takes the entry off on every way out; nested keys end in reverse order, so the last entry is
  // this call's own.
  struct Done {
    ~Done() { vPassingPreviews.pop_back(); }
  } done;
  QCoreApplication::sendEvent(receiver, copy.get());
  // The copy has been offered to the control and its parents: the key goes
  // no further, or each parent's turn would run the previews again.
  key->accept();
}

bool isPassingKeyOn(const void* preview) {
  return std::find(vPassingPreviews.begin(), vPassingPreviews.end(), preview) != vPassingPreviews.end();
}

} // namespace ol::vcl
