// The tool bar with its buttons, the track bar and the rich edit.
#include "platform/vcl/ComCtrls.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/ImgList.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointingDevice>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTextCursor>
#include <algorithm>

// ---------------------------------------------------------------- TToolBar

namespace {
constexpr int kSeparatorWidth = 8;
constexpr int kArrowWidth = 14;
constexpr int kOverflowWidth = 16;
} // namespace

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
  vOverflowed.erase(std::remove(vOverflowed.begin(), vOverflowed.end(), button), vOverflowed.end());
  Relayout();
}

void TToolBar::SetWrapable(bool on) {
  bWrapable = on;
  Relayout();
}

namespace {

bool isSeparator(const TToolButton* b) { return b->Style() == tbsSeparator || b->Style() == tbsDivider; }

} // namespace

int TToolBar::itemWidth(const TToolButton* b) const {
  // A drop-down button carries its arrow beside the button.
  return isSeparator(b) ? kSeparatorWidth : nButtonWidth + (b->Style() == tbsDropDown ? kArrowWidth : 0);
}

void TToolBar::Relayout() {
  vOverflowed.clear();
  if (bWrapable)
    layoutRows();
  else
    layoutOverflow();
}

void TToolBar::layoutRows() {
  if (pOverflow) pOverflow->hide();
  int x = 0, y = 0;
  for (TToolButton* b : vButtons) {
    if (b->isHidden()) continue;
    const int w = itemWidth(b);
    if (x > 0 && x + w > width()) {
      x = 0;
      y += nButtonHeight;
      // A row does not start with a gap.
      if (isSeparator(b)) {
        b->setGeometry(0, y, 0, nButtonHeight);
        continue;
      }
    }
    b->setGeometry(x, y, w, nButtonHeight);
    x += w;
  }
}

void TToolBar::layoutOverflow() {
  int total = 0;
  for (TToolButton* b : vButtons)
    if (!b->isHidden()) total += itemWidth(b);
  const bool overflows = total > width();
  if (overflows && !pOverflow) {
    pOverflow = new QToolButton(this);
    pOverflow->setObjectName(QStringLiteral("overflow"));
    pOverflow->setAutoRaise(true);
    pOverflow->setFocusPolicy(Qt::NoFocus);
    pOverflow->setIcon(style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, pOverflow));
    pOverflow->setToolTip(QStringLiteral("More"));
    connect(pOverflow, &QToolButton::clicked, this, [this] { ol::vcl::runGuarded([this] { popupOverflow(); }); });
  }
  const int limit = overflows ? width() - kOverflowWidth : width();
  int x = 0;
  bool full = false;
  for (TToolButton* b : vButtons) {
    if (b->isHidden()) continue;
    const int w = itemWidth(b);
    full = full || x + w > limit;
    if (full) {
      // Out of sight, yet shown as far as the program is concerned.
      b->setGeometry(width(), 0, w, nButtonHeight);
      if (!isSeparator(b)) vOverflowed.push_back(b);
      continue;
    }
    b->setGeometry(x, 0, w, nButtonHeight);
    x += w;
  }
  if (pOverflow) {
    pOverflow->setGeometry(width() - kOverflowWidth, 0, kOverflowWidth, nButtonHeight);
    pOverflow->setVisible(overflows);
    pOverflow->raise();
  }
}

std::vector<TToolButton*> TToolBar::OverflowedButtons() const { return vOverflowed; }

void TToolBar::popupOverflow() {
  // The menu is made at each opening, so that it shows the buttons' states
  // of the moment; a separator stands where the bar has one.
  QMenu menu(this);
  std::vector<std::pair<QAction*, TToolButton*>> runs;
  bool gap = false;
  for (TToolButton* b : vButtons) {
    if (b->isHidden() || std::find(vOverflowed.begin(), vOverflowed.end(), b) == vOverflowed.end()) {
      gap = gap || (isSeparator(b) && !b->isHidden() && !menu.isEmpty());
      continue;
    }
    if (gap) menu.addSeparator();
    gap = false;
    const QString text = b->Caption().trimmed().isEmpty() ? b->Hint() : b->Caption().trimmed();
    QAction* action = menu.addAction(b->icon(), text);
    action->setEnabled(b->isEnabled());
    action->setCheckable(b->Style() == tbsCheck);
    action->setChecked(b->Style() == tbsCheck && b->Down());
    // A drop-down button's menu is its sub-menu.
    if (b->DropdownMenu()) action->setMenu(b->DropdownMenu()->menu());
    runs.emplace_back(action, b);
  }
  QAction* chosen = ol::ui::seam().popupMenu(&menu, pOverflow->mapToGlobal(QPoint(0, pOverflow->height())));
  if (!chosen) return;
  for (const auto& [action, button] : runs)
    if (action == chosen) {
      if (button->isEnabled()) button->Click();
      return;
    }
  TMenuItem* item = TMenuItem::fromAction(chosen);
  if (item && item->Enabled() && item->Visible() && item->Count() == 0) item->Click();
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

void TTrackBar::endSlide() {
  // The release is made up on a pointer of its own: made on the user's, it
  // would rewrite the screen point of the press under way (Qt keeps it with
  // the pointer's record), which is often what ends the slide, a press that
  // chooses another annotation.
  const QPointingDevice madeUp(QStringLiteral("slide end"), 0, QInputDevice::DeviceType::Mouse,
                               QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), mapToGlobal(QPointF()), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier, &madeUp);
  QSlider::mouseReleaseEvent(&release);
  setRepeatAction(SliderNoAction);
}

// A slide ended while the press was still being handled (its first page
// step changed what the panel shows) leaves the press's paging to start
// after it, and the slider then ignores the release: the release stops the
// paging whatever the slider thinks of it.
void TTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  if (!(event->buttons() & Qt::LeftButton)) setRepeatAction(SliderNoAction);
}

// Hidden while its button is held, the slider never sees the release: the
// slide ends here, or a press on the groove would go on paging it from its
// timer.
void TTrackBar::hideEvent(QHideEvent* event) {
  endSlide();
  QSlider::hideEvent(event);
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
