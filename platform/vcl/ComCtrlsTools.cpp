// The tool bar with its buttons, the track bar and the rich edit.
#include "platform/vcl/ComCtrls.h"

#include "platform/vcl/ImgList.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTextCursor>
#include <algorithm>

// ---------------------------------------------------------------- TToolBar

namespace {
constexpr int kSeparatorWidth = 8;
constexpr int kArrowWidth = 14;
}

TToolBar::TToolBar(QWidget* parent) : QWidget(parent), TControl(this) { resize(150, 29); }

TToolBar::~TToolBar() {
  for (TToolButton* b : vButtons)
    b->pToolBar = nullptr;
}

void TToolBar::SetButtonWidth(int w) {
  nButtonWidth = std::max(0, w);
  Relayout();
}

void TToolBar::SetButtonHeight(int h) {
  nButtonHeight = std::max(0, h);
  Relayout();
}

void TToolBar::SetShowCaptions(bool on) {
  bShowCaptions = on;
  for (TToolButton* b : vButtons)
    b->showState();
  Relayout();
}

void TToolBar::SetImages(TImageList* images) {
  pImages = images;
  for (TToolButton* b : vButtons)
    b->showState();
}

void TToolBar::SetHotImages(TImageList* images) {
  pHotImages = images;
  for (TToolButton* b : vButtons)
    b->showState();
}

void TToolBar::SetDisabledImages(TImageList* images) {
  pDisabledImages = images;
  for (TToolButton* b : vButtons)
    b->showState();
}

void TToolBar::addButton(TToolButton* button) {
  vButtons.push_back(button);
  Relayout();
}

void TToolBar::removeButton(TToolButton* button) {
  vButtons.erase(std::remove(vButtons.begin(), vButtons.end(), button), vButtons.end());
  Relayout();
}

void TToolBar::Relayout() {
  int x = 0;
  for (TToolButton* b : vButtons) {
    if (b->isHidden()) continue;
    const bool separator = b->Style() == tbsSeparator || b->Style() == tbsDivider;
    // A drop-down button carries its arrow beside the button.
    const int w = separator ? kSeparatorWidth : nButtonWidth + (b->Style() == tbsDropDown ? kArrowWidth : 0);
    b->setGeometry(x, 0, w, nButtonHeight);
    x += w;
  }
}

bool TToolBar::event(QEvent* event) {
  const bool result = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) Relayout();
  return result;
}

// ---------------------------------------------------------------- TToolButton

TToolButton::TToolButton(TToolBar* toolBar) : QToolButton(toolBar), TControl(this), pToolBar(toolBar) {
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QToolButton::clicked, this, [this] { ol::vcl::runGuarded([this] { Click(); }); });
  if (pToolBar) pToolBar->addButton(this);
  showState();
}

TToolButton::~TToolButton() {
  if (pToolBar) pToolBar->removeButton(this);
}

void TToolButton::SetCaption(const QString& caption) {
  strCaption = caption;
  showState();
}

void TToolButton::SetStyle(TToolButtonStyle style) {
  nStyle = style;
  showState();
  if (pToolBar) pToolBar->Relayout();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu) {
  pDropdownMenu = menu;
  setMenu(menu ? menu->menu() : nullptr);
  setPopupMode(menu ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

void TToolButton::SetImageIndex(int index) {
  nImageIndex = index;
  showState();
}

std::vector<TToolButton*> TToolButton::group() const {
  std::vector<TToolButton*> out;
  if (!pToolBar || !bGrouped || nStyle != tbsCheck) return {const_cast<TToolButton*>(this)};
  const auto& all = pToolBar->vButtons;
  const auto self = std::find(all.begin(), all.end(), this);
  if (self == all.end()) return {const_cast<TToolButton*>(this)};
  auto first = self, last = self;
  auto member = [](const TToolButton* b) { return b->bGrouped && b->nStyle == tbsCheck; };
  while (first != all.begin() && member(*(first - 1)))
    --first;
  while (last + 1 != all.end() && member(*(last + 1)))
    ++last;
  out.assign(first, last + 1);
  return out;
}

void TToolButton::SetDown(bool on) {
  if (on == bDown) return;
  if (on)
    for (TToolButton* b : group())
      if (b != this && b->bDown) {
        b->bDown = false;
        b->showState();
      }
  bDown = on;
  showState();
}

void TToolButton::Click() {
  if (nStyle == tbsCheck) {
    if (!bDown)
      SetDown(true);
    else if (!bGrouped || bAllowAllUp)
      SetDown(false);
  }
  showState();
  fire(OnClick);
}

void TToolButton::showState() {
  setCheckable(nStyle == tbsCheck);
  setChecked(nStyle == tbsCheck && bDown);
  QIcon icon;
  if (pToolBar && pToolBar->Images() && nImageIndex >= 0) {
    const QImage image = pToolBar->Images()->Image(nImageIndex);
    if (!image.isNull()) icon = QIcon(QPixmap::fromImage(image));
    auto addMode = [&](TImageList* list, QIcon::Mode mode) {
      if (!list || icon.isNull()) return;
      const QImage other = list->Image(nImageIndex);
      if (!other.isNull()) icon.addPixmap(QPixmap::fromImage(other), mode);
    };
    addMode(pToolBar->HotImages(), QIcon::Active);
    addMode(pToolBar->DisabledImages(), QIcon::Disabled);
  }
  setIcon(icon);
  const bool separator = nStyle == tbsSeparator || nStyle == tbsDivider;
  const bool captions = !pToolBar || pToolBar->ShowCaptions() || icon.isNull();
  setText(captions && !separator ? strCaption : QString());
  setToolButtonStyle(captions && !icon.isNull() ? Qt::ToolButtonTextUnderIcon
                     : captions                 ? Qt::ToolButtonTextOnly
                                                : Qt::ToolButtonIconOnly);
}

void TToolButton::mousePressEvent(QMouseEvent* event) {
  if (pDropdownMenu && event->button() == Qt::LeftButton) {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QRect arrow = style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
    if (arrow.contains(event->position().toPoint())) {
      // The arrow shows the button's menu under it the way every menu of
      // the program is shown, so that the chosen item runs its handler.
      const QPoint at = mapToGlobal(QPoint(0, height()));
      ol::vcl::runGuarded([&] { pDropdownMenu->Popup(at.x(), at.y()); });
      return;
    }
  }
  if (OnMouseDown) {
    const QPoint p = event->position().toPoint();
    ol::vcl::runGuarded(
        [&] { OnMouseDown(this, ol::vcl::mouseButtonOf(event), ol::vcl::shiftStateOf(event), p.x(), p.y()); });
  }
  QToolButton::mousePressEvent(event);
}

// ---------------------------------------------------------------- TTrackBar

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent), TControl(this) {
  setRange(0, 10);
  resize(150, 45);
  connect(this, &QSlider::valueChanged, this, [this] { fireFromUser(OnChange); });
}

// ---------------------------------------------------------------- TRichEdit

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent), TControl(this) {
  setAcceptRichText(false);
  resize(185, 89);
  connect(this, &QTextEdit::textChanged, this, [this] { fireFromUser(OnChange); });
}

QString TRichEdit::Text() const { return ol::vcl::toCrLf(toPlainText()); }

void TRichEdit::SetText(const QString& text) { setPlainText(ol::vcl::fromCrLf(text)); }

int TRichEdit::SelStart() const { return textCursor().selectionStart(); }

void TRichEdit::SetSelStart(int position) {
  QTextCursor c = textCursor();
  c.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
  setTextCursor(c);
}

int TRichEdit::SelLength() const { return textCursor().selectionEnd() - textCursor().selectionStart(); }

void TRichEdit::SetSelLength(int length) {
  QTextCursor c = textCursor();
  const int start = c.selectionStart();
  c.setPosition(start);
  c.setPosition(std::clamp(start + length, 0, document()->characterCount() - 1), QTextCursor::KeepAnchor);
  setTextCursor(c);
}
