// The list view in its icon style.
#include "platform/vcl/ComCtrls.h"

#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ImgList.h"
#include "platform/win32/KeyMap.h"
#include "platform/win32/VirtualKeys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPixmapCache>
#include <cstdlib>

namespace {
constexpr int kImageRole = Qt::UserRole + 1;
// The cache key of the picture the item's icon was made of.
constexpr int kShownRole = Qt::UserRole + 2;

uint16_t keyCodeOf(const QKeyEvent* event) { return static_cast<uint16_t>(ol::keys::vkOfEvent(event)); }
} // namespace

TIconListView::TIconListView(QWidget* parent) : QListWidget(parent), TControl(this) {
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setWrapping(true);
  setUniformItemSizes(true);
  setWordWrap(true);
  setSpacing(4);
  // Dragging is the control drag's; editing is refused in edit().
  setDragEnabled(false);
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& on, const QItemSelection& off) {
            if (!OnSelectItem) return;
            // Each item whose state changed, as VCL announces one item at a time.
            for (const QModelIndex& i : off.indexes())
              OnSelectItem(this, i.row(), false);
            for (const QModelIndex& i : on.indexes())
              OnSelectItem(this, i.row(), true);
          });
}

void TIconListView::SetLargeImages(TImageList* images) {
  pLargeImages = images;
  if (images) {
    setIconSize(QSize(images->Width(), images->Height()));
    setGridSize(QSize(images->Width() + 16, images->Height() + 40));
  }
  RefreshImages();
}

void TIconListView::showImage(QListWidgetItem* item) {
  const int index = item->data(kImageRole).toInt();
  const bool any = pLargeImages && index >= 0 && index < pLargeImages->Count();
  const qint64 key = any ? pLargeImages->Image(index).cacheKey() : 0;
  // An icon is made only of a picture it does not show yet: every icon made
  // leaves pixmaps in Qt's pixmap cache.
  const QVariant shown = item->data(kShownRole);
  if (shown.isValid() && shown.toLongLong() == key) return;
  item->setIcon(any ? QIcon(QPixmap::fromImage(pLargeImages->Image(index))) : QIcon());
  item->setData(kShownRole, key);
}

void TIconListView::RefreshImages() {
  for (int i = 0; i < count(); ++i)
    showImage(item(i));
}

int TIconListView::AddItem(const QString& caption) {
  auto* it = new QListWidgetItem(caption);
  it->setData(kImageRole, -1);
  it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  it->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
  addItem(it);
  return count() - 1;
}

void TIconListView::DeleteItem(int index) {
  if (index < 0 || index >= count()) return;
  delete takeItem(index);
  forgetIcons();
}

void TIconListView::ClearItems() {
  clear();
  forgetIcons();
}

void TIconListView::forgetIcons() {
  // The pixmaps Qt made of the removed icons (scaled, selected) would stay
  // in its pixmap cache; the icons still shown make theirs again.
  QPixmapCache::clear();
}

QString TIconListView::ItemCaption(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->text() : QString();
}

void TIconListView::SetItemCaption(int index, const QString& caption) {
  if (QListWidgetItem* it = item(index)) it->setText(caption);
}

int TIconListView::ItemImageIndex(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->data(kImageRole).toInt() : -1;
}

void TIconListView::SetItemImageIndex(int index, int imageIndex) {
  if (QListWidgetItem* it = item(index)) {
    it->setData(kImageRole, imageIndex);
    showImage(it);
  }
}

bool TIconListView::ItemSelected(int index) const {
  const QListWidgetItem* it = item(index);
  return it && it->isSelected();
}

void TIconListView::SetItemSelected(int index, bool on) {
  if (QListWidgetItem* it = item(index)) it->setSelected(on);
}

void TIconListView::MoveItem(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= count() || to >= count()) return;
  const int focused = ItemFocused();
  const bool selected = ItemSelected(from);
  QListWidgetItem* it = takeItem(from);
  insertItem(to, it);
  it->setSelected(selected);
  if (focused == from) SetItemFocused(to);
}

int TIconListView::SelCount() const { return static_cast<int>(selectionModel()->selectedIndexes().size()); }

int TIconListView::FirstSelected() const {
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) return i;
  return -1;
}

void TIconListView::SelectAll() { selectAll(); }

void TIconListView::ClearSelection() { clearSelection(); }

int TIconListView::ItemFocused() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TIconListView::SetItemFocused(int index) {
  selectionModel()->setCurrentIndex(index < 0 ? QModelIndex() : model()->index(index, 0),
                                    QItemSelectionModel::NoUpdate);
}

void TIconListView::SetItemIndex(int index) {
  if (index < 0 || index >= count()) return;
  selectionModel()->select(model()->index(index, 0), QItemSelectionModel::Select);
}

void TIconListView::MakeVisible(int index) {
  if (QListWidgetItem* it = item(index)) scrollToItem(it, QAbstractItemView::EnsureVisible);
}

int TIconListView::GetItemAt(int x, int y) const {
  const QPoint p = viewport()->mapFrom(this, QPoint(x, y));
  const QModelIndex i = indexAt(p);
  return i.isValid() ? i.row() : -1;
}

bool TIconListView::IsOnCaption(int x, int y) const {
  const int index = GetItemAt(x, y);
  if (index < 0) return false;
  const QRect r = visualRect(model()->index(index, 0));
  const QPoint p = viewport()->mapFrom(this, QPoint(x, y));
  return p.y() >= r.top() + iconSize().height();
}

void TIconListView::EditCaption(int index) {
  if (index < 0 || index >= count() || !OnEditing) return;
  bool allow = false;
  ol::vcl::runGuarded([&] { OnEditing(this, index, allow); });
}

bool TIconListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // Nothing is ever edited in place; a click on the focused item's caption
  // asks OnEditing (F2 comes through OnKeyDown).
  if (!index.isValid() || trigger != QAbstractItemView::SelectedClicked) return false;
  if (event && event->type() == QEvent::MouseButtonRelease) {
    // The event's point is the viewport's; the control's points are its own.
    const QPoint p = viewport()->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
    if (!IsOnCaption(p.x(), p.y())) return false;
  }
  EditCaption(index.row());
  return false;
}

void TIconListView::mousePressEvent(QMouseEvent* event) {
  bMouseDown = true;
  // The list takes the press first, as the system's list does before the
  // handler hears of it: whether the item was selected before the click
  // decides whether a click on its caption renames it.
  QListWidget::mousePressEvent(event);
  // The viewport gets the mouse; the handler is told the control's point.
  const QPoint p = viewport()->mapTo(this, event->position().toPoint());
  if (OnMouseDown)
    ol::vcl::runGuarded([&] {
      OnMouseDown(this, ol::vcl::mouseButtonOf(event), ol::vcl::shiftStateOf(event), p.x(), p.y());
    });
  // Automatic dragging, as VCL's: an item pressed with the left button
  // starts a drag once the mouse has moved far enough. Until then the
  // mouse is the list's, so that a click stays a click (its release
  // selects, and on the current item's caption renames).
  ptDragFrom.reset();
  if (event->button() == Qt::LeftButton && GetItemAt(p.x(), p.y()) >= 0 && OnDragDrop)
    ptDragFrom = event->globalPosition().toPoint();
}

void TIconListView::mouseMoveEvent(QMouseEvent* event) {
  if (ptDragFrom && (event->buttons() & Qt::LeftButton)) {
    const QPoint at = event->globalPosition().toPoint();
    const QPoint moved = at - *ptDragFrom;
    const int threshold = ol::vcl::ControlDrag::kDefaultThreshold;
    if (std::abs(moved.x()) >= threshold || std::abs(moved.y()) >= threshold) {
      // From here on the drag has the mouse, its release included: the
      // list's own press (a selection dragged out, scrolling) ends here.
      ptDragFrom.reset();
      bMouseDown = false;
      stopAutoScroll();
      setState(NoState);
      BeginDrag(false);
      ol::vcl::ControlDrag::instance().moveTo(at);
      return;
    }
  }
  QListWidget::mouseMoveEvent(event);
}

void TIconListView::mouseReleaseEvent(QMouseEvent* event) {
  bMouseDown = false;
  ptDragFrom.reset();
  QListWidget::mouseReleaseEvent(event);
}

void TIconListView::keyPressEvent(QKeyEvent* event) {
  uint16_t key = keyCodeOf(event);
  if (OnKeyDown && key != 0) {
    ol::vcl::runGuarded([&] { OnKeyDown(this, key, ol::vcl::shiftStateOf(event)); });
    if (key == 0) return;
  }
  if (OnKeyPress && !event->text().isEmpty()) {
    QChar ch = event->text().at(0);
    ol::vcl::runGuarded([&] { OnKeyPress(this, ch); });
    if (ch.isNull()) return;
  }
  QListWidget::keyPressEvent(event);
}

void TIconListView::keyReleaseEvent(QKeyEvent* event) {
  uint16_t key = keyCodeOf(event);
  if (OnKeyUp && key != 0) {
    ol::vcl::runGuarded([&] { OnKeyUp(this, key, ol::vcl::shiftStateOf(event)); });
    if (key == 0) return;
  }
  QListWidget::keyReleaseEvent(event);
}
