#include "editor/uAnnotation.h"

#include "annotation/uAnnotationCtrl.h"
#include "base/uAssert.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ExtCtrls.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWindow>
#include <utility>
#include <algorithm>

namespace {

constexpr const char* kUnit = "uAnnotation";

// One layout pass at a time, for all dialogs: a note that changes height
// while the notes are stacked asks for no pass of its own.
bool layoutRunning = false;

} // namespace

TAnnotationsForm::TAnnotationsForm(TEditForm* owner)
    : TForm(nullptr), pEditForm(owner), Panel(new TScrollBox(this)), HintPanel(new QLabel(this)) {
  // clang-format off
  OL_ASSERT(pEditForm != NULL, kUnit);
  // clang-format on
  setObjectName(QStringLiteral("AnnotationsForm"));
  SetCaption(QStringLiteral("Edit / Reorder annotations"));
  SetBorderStyle(bsSizeToolWin);
  SetPosition(poScreenCenter);
  setWindowFlag(Qt::Tool, true);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(10);
  setFont(f);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  resize(546, 681);
  layoutChildren();

  Panel->SetName(QStringLiteral("Panel"));
  Panel->HorzScrollBar()->SetVisible(false);
  Panel->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Panel->viewport()->setAutoFillBackground(true);
  Panel->viewport()->setPalette(white);
  Panel->Content()->setAutoFillBackground(true);
  Panel->Content()->setPalette(white);
  Panel->OnResize = [this](TObject* s) { FormResize(s); };
  Panel->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
    PanelDragOver(s, src, x, y, st, accept);
  };
  Panel->OnDragDrop = [this](TObject* s, TObject* src, int x, int y) { PanelDragDrop(s, src, x, y); };
  HintPanel->setObjectName(QStringLiteral("HintPanel"));
  HintPanel->setText(QStringLiteral("   Hint: use mouse drag and drop technique to change the order of numbers."));
  HintPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  HintPanel->setFrameShape(QFrame::Panel);
  HintPanel->setFrameShadow(QFrame::Raised);
  HintPanel->setAutoFillBackground(true);
  QPalette face = HintPanel->palette();
  face.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  HintPanel->setPalette(face);
  bActivated = false;
}

TAnnotationsForm::~TAnnotationsForm() {
  // The notes first, while the dialog they call is whole.
  for (TAnnotationCtrl* pAC : vEdits) {
    pAC->pAnnotationsForm = nullptr;
    delete pAC;
  }
  vEdits.clear();
}

void TAnnotationsForm::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  layoutChildren();
}

void TAnnotationsForm::showEvent(QShowEvent* event) {
  // A tool window of the window that shows the page's canvas (the editor
  // window, where the page's controls are docked), not of the application's
  // hidden leader window: the window manager then keeps it above that
  // window, also once that window was clicked. The canvas moves between
  // windows after the dialog is made, so the window is looked up at each
  // showing, before the dialog is mapped.
  QWidget* owner = pEditForm->scrollBox->window();
  if (owner != this && owner->windowHandle() && windowHandle())
    windowHandle()->setTransientParent(owner->windowHandle());
  TForm::showEvent(event);
}

void TAnnotationsForm::layoutChildren() {
  // The list over the client area, the hint along its bottom.
  const int w = width(), h = height();
  HintPanel->setGeometry(0, std::max(0, h - kHintHeight), w, kHintHeight);
  Panel->setGeometry(0, 0, w, std::max(0, h - kHintHeight));
}

void TAnnotationsForm::setClientHeight(int h) {
  resize(width(), std::max(0, h));
  layoutChildren();
}

// ---------------------------------------------------------------- the notes

TAnnotationCtrl* TAnnotationsForm::addEdit() {
  const int top = getEditsBottom();
  auto* pAC = new TAnnotationCtrl(Panel->Content(), 0, this);
  QFont bold(QStringLiteral("Times New Roman"));
  bold.setPixelSize(font().pixelSize());
  bold.setBold(true);
  pAC->setFont(bold);
  vEdits.push_back(pAC);
  pAC->SetBounds(0, top, Panel->ClientWidth() - TAnnotationCtrl::kGripWidth, pAC->height());
  pAC->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
    PanelDragOver(s, src, x, y, st, accept);
  };
  // Escape reaches the dialog before the note (key preview).
  pAC->installEventFilter(this);
  // A canvas drag dropped on a note ends on the canvas by itself.
  pAC->OnDragDrop = [](TObject*, TObject*, int, int) {};

  // The first number no note has, up to 999.
  int n = 1;
  while (n < 999 && nNumberUses[size_t(n)] > 0)
    ++n;
  pAC->setNumber(n);

  QTextCursor caret = pAC->textCursor();
  caret.setPosition(pAC->getPrefixLength());
  pAC->setTextCursor(caret);
  pAC->show();
  pAC->updateAppearance();
  return pAC;
}

void TAnnotationsForm::removeEdit(TAnnotationCtrl* pAC) {
  // clang-format off
  OL_ASSERT(pAC!=NULL, kUnit);
  // clang-format on
  const auto itr = std::find(vEdits.begin(), vEdits.end(), pAC);
  if (itr != vEdits.end()) {
    const int h = pAC->height();
    for (auto below = itr + 1; below != vEdits.end(); ++below)
      (*below)->SetBounds(0, (*below)->y() - h, (*below)->width(), (*below)->height());
    vEdits.erase(itr);
  }
  onEditNumberChanged(pAC->nId, 0);
  pAC->pAnnotationsForm = nullptr;
  // The note may be the receiver of the event under way (its menu deleted
  // or cut its annotation inside its own right press), and the window layer
  // goes on with it once the press is handled: it goes when that is over,
  // hidden and cut off from the dialog until then.
  pAC->hide();
  pAC->deleteLater();
  setClientHeight(getEditsBottom());
  renumberEdits();
  pEditForm->redraw();
}

void TAnnotationsForm::renumberEdits() {
  // A new number lays the note's text out again, which asks for a layout of
  // every note: one layout after all the numbers, or a page of many notes
  // is laid out once per note.
  {
    const bool running = std::exchange(layoutRunning, true);
    struct Restore {
      bool& flag;
      bool value;
      ~Restore() { flag = value; }
    } restore{layoutRunning, running};
    int n = 1;
    for (TAnnotationCtrl* pAC : vEdits)
      pAC->setNumber(n++);
  }
  relayoutEdits();
}

void TAnnotationsForm::refreshEdits() {
  for (TAnnotationCtrl* pAC : vEdits)
    pAC->updateAppearance();
  Panel->viewport()->update();
}

void TAnnotationsForm::getEditsRect(TRect& r) const {
  if (vEdits.empty()) {
    r = TRect(0, 0, 0, 0);
    return;
  }
  const TAnnotationCtrl* first = vEdits.front();
  r = TRect(first->x(), first->y(), first->x() + first->width(), getEditsBottom());
}

int TAnnotationsForm::getEditsBottom() const {
  // The notes stand one below the other without gaps (adding, removing and
  // every layout pass keep them so): the last one's bottom is the bottom of
  // all, and a new note need not visit every note.
  if (vEdits.empty()) return 0;
  const TAnnotationCtrl* last = vEdits.back();
  return last->y() + last->height();
}

void TAnnotationsForm::relayoutEdits() {
  if (layoutRunning) return;
  layoutRunning = true;
  struct Clear {
    ~Clear() { layoutRunning = false; }
  } clear;
  if (vEdits.empty()) return;
  int top = vEdits.front()->y();
  for (TAnnotationCtrl* pAC : vEdits) {
    pAC->SetBounds(0, top, pAC->width(), pAC->height());
    top += pAC->height();
  }
  setClientHeight(std::min(kMaxClientHeight, kHintHeight + top + 10));
}

void TAnnotationsForm::FormResize(TObject*) {
  const int w = Panel->ClientWidth() - TAnnotationCtrl::kGripWidth;
  for (TAnnotationCtrl* pAC : vEdits)
    pAC->SetBounds(0, pAC->y(), w, pAC->height());
}

void TAnnotationsForm::moveEditBefore(TAnnotationCtrl* pBeforeWhat, TAnnotationCtrl* pWhat) {
  // clang-format off
  OL_ASSERT(vEdits.size()>=(unsigned int)pWhat->nId&&vEdits.size()>=(unsigned int)pBeforeWhat->nId, kUnit);
  // clang-format on
  vEdits.erase(std::remove(vEdits.begin(), vEdits.end(), pWhat), vEdits.end());
  vEdits.insert(std::find(vEdits.begin(), vEdits.end(), pBeforeWhat), pWhat);
  int top = 0;
  for (TAnnotationCtrl* pAC : vEdits) {
    pAC->SetBounds(0, top, pAC->width(), pAC->height());
    top += pAC->height();
  }
  pEditForm->moveShapeBefore(pBeforeWhat, pWhat);
  renumberEdits();
  pEditForm->redraw();
}

// ---------------------------------------------------------------- what the notes pass on

void TAnnotationsForm::focusPreviousEdit(TAnnotationCtrl* pAC) {
  const auto itr = std::find(vEdits.begin(), vEdits.end(), pAC);
  // clang-format off
  OL_ASSERT(itr!=vEdits.end(), kUnit);
  // clang-format on
  if (itr != vEdits.begin()) (*(itr - 1))->SetFocus();
}

void TAnnotationsForm::focusNextEdit(TAnnotationCtrl* pAC) {
  const auto itr = std::find(vEdits.begin(), vEdits.end(), pAC);
  // clang-format off
  OL_ASSERT(itr!=vEdits.end(), kUnit);
  // clang-format on
  if (itr + 1 != vEdits.end()) (*(itr + 1))->SetFocus();
}

void TAnnotationsForm::onEditNumberChanged(int from, int to) {
  // Numbers from 1000 on never decide a new note's number.
  if (from > 0 && from < int(nNumberUses.size())) --nNumberUses[size_t(from)];
  if (to > 0 && to < int(nNumberUses.size())) ++nNumberUses[size_t(to)];
}

void TAnnotationsForm::onEditChanged(TAnnotationCtrl* pAC) { pEditForm->onAnnotationTextChanged(pAC); }

void TAnnotationsForm::onEditLengthChanged(TAnnotationCtrl* pAC) { pEditForm->attachAnnotationCtrl(pAC); }

void TAnnotationsForm::onEditEntered(TAnnotationCtrl* pAC) { pEditForm->selectShapeOfAnnotationCtrl(pAC); }

void TAnnotationsForm::onEditMouseDown(TAnnotationCtrl* pAC, TMouseButton Button, TShiftState, int screenX,
                                       int screenY) {
  if (Button != mbRight) return;
  pEditForm->selectShapeOfAnnotationCtrl(pAC);
  const QPoint p = pEditForm->pbScreen->mapFromGlobal(QPoint(screenX, screenY));
  pEditForm->popupShapeMenu(p.x(), p.y());
}

TAnnotationCtrl* TAnnotationsForm::getSelectedEdit() { return pEditForm->getSelectedAnnotationCtrl(); }

void TAnnotationsForm::clearDropHighlights(TAnnotationCtrl* pAC) {
  for (TAnnotationCtrl* e : vEdits)
    if (e != pAC) e->paintDragHandle(false);
}

// ---------------------------------------------------------------- the dialog's events

void TAnnotationsForm::FormActivate(TObject*) {
  if (bActivated) return;
  bActivated = true;
  pEditForm->resetEditingState();
}

void TAnnotationsForm::FormKeyPress(TObject*, QChar& Key) {
  if (Key != QChar(27)) return;
  Close();
  Key = QChar();
}

bool TAnnotationsForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) ol::vcl::runGuarded([this] { FormActivate(this); });
  return TForm::event(e);
}

void TAnnotationsForm::closeEvent(QCloseEvent* event) {
  // Closing hides: the dialog lives as long as its page.
  event->ignore();
  hide();
}

bool TAnnotationsForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    QChar key(27);
    ol::vcl::runGuarded([&] { FormKeyPress(this, key); });
    return key.isNull();
  }
  return TForm::eventFilter(watched, event);
}

void TAnnotationsForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    QChar key(27);
    ol::vcl::runGuarded([&] { FormKeyPress(this, key); });
    return;
  }
  TForm::keyPressEvent(event);
}

// ---------------------------------------------------------------- canvas drags over the dialog

TEditForm* TAnnotationsForm::canvasDragPage(TObject* Source) const {
  TEditForm* page = _pMainEditor ? _pMainEditor->getCurrentEditForm() : pEditForm;
  if (!page || Source != page->pbScreen) return nullptr;
  return page;
}

void TAnnotationsForm::PanelDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  TEditForm* page = canvasDragPage(Source);
  auto* sender = qobject_cast<QWidget*>(Sender);
  if (!page || !sender) return;
  // The page converts the point from the receiving control's coordinates
  // itself (through the screen), so it is handed over once, as received.
  page->pbScreenDragOver(Sender, Source, X, Y, State, Accept);
}

void TAnnotationsForm::PanelDragDrop(TObject*, TObject*, int, int) {
  // Taking the drop is all: the canvas's own end-drag learns of it with this
  // control and the point in its coordinates, and ends the drag at the
  // corresponding canvas point. Ending it here as well would end it twice.
}
