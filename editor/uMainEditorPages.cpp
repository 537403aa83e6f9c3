// The editor window's page list: adding, naming, making current, parking,
// deleting and moving pages, with the capture list, the names and the
// thumbnails kept in step; switching pages from the list and its keys;
// renaming through the rename dialog.
#include "base/uAssert.h"
#include "base/uProgramServices.h"
#include "base/uPromptDialog.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "editor/uNameInput.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/BitmapMemory.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/VirtualKeys.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <random>

namespace {

constexpr int kCaptionLimit = 45;

// The list shows a long name cut to 45 characters and "...".
QString shortCaption(const QString& name) {
  // A name of exactly 45 characters is shown whole; one of 46 becomes its first 45 plus three
  // dots, 48 in all. This is the list's text alone: pCaptureNames keeps the full name, and the
  // lookups go by that.
  return name.size() < kCaptionLimit + 1 ? name : name.left(kCaptionLimit) + QStringLiteral("...");
}

// A silver frame around the whole picture.
void frameSilver(TBitmap* bitmap) {
  TCanvas* c = bitmap->Canvas();
  c->Brush->SetColor(static_cast<TColor>(0xC0C0C0));
  c->FrameRect(Rect(0, 0, bitmap->Width(), bitmap->Height()));
}

// A page's picture for the list, framed; a random colour when it has none.
std::unique_ptr<TBitmap> listThumbnail(TEditForm* page, int width, int height) {
  // makeThumbnail may hand back nothing, and then a filled square of the asked size stands in, so
  // that the caller has a picture to put in the image list either way.
  std::unique_ptr<TBitmap> thumb = page->makeThumbnail();
  if (!thumb) {
    static std::mt19937 random{std::random_device{}()};
    thumb = std::make_unique<TBitmap>();
    thumb->SetPixelFormat(pf32bit);
    thumb->SetSize(width, height);
    // The remainder runs from 0 to 0xFFFFFE, so the top byte stays zero and the value is a plain
    // colour, not one of the system colour codes that TColor also holds.
    thumb->Canvas()->Brush->SetColor(static_cast<TColor>(random() % 0xFFFFFF));
    thumb->Canvas()->FillRect(Rect(0, 0, thumb->Width(), thumb->Height()));
  }
  frameSilver(thumb.get());
  return thumb;
}

// Sets a flag for a scope and puts the previous value back.
struct BulkSelection {
  // The old value is read before the flag is raised, so scopes nest: when deleteCurrentEditForm or
  // lblClick leads into a method with its own scope, the inner one puts back what it found and the
  // outer one stays in force. While the flag is up, lvAnnotationsSelectItem ignores selection
  // changes, so the code can alter the selection without switching pages.
  explicit BulkSelection(bool& flag) : flag(flag), previous(flag) { flag = true; }
  ~BulkSelection() { flag = previous; }
  bool& flag;
  bool previous;
};

} // namespace

// ================================================================ adding and naming

void TMainEditor::addEditForm(TEditForm* page, const QString& name, bool deferThumbnail, bool select) {
  // Puts a page at the end of four parallel lists: vectEditForms, the list items, pCaptureNames
  // and the thumbnails. Position i must mean the same page in each of them. The page is selected
  // on request but not put on screen; that is activateEditForm's work.
  if (!page) return;
  BulkSelection bulk(bBulkSelection);
  std::unique_ptr<TBitmap> thumb;
  if (deferThumbnail) {
    // Blank, as the picture's own background, until the page is on screen;
    // every page that waits shows the same picture.
    if (!pBlankThumb || pBlankThumb->Width() != ilstThumbnails->Width() ||
        pBlankThumb->Height() != ilstThumbnails->Height()) {
      pBlankThumb = std::make_unique<TBitmap>();
      pBlankThumb->SetPixelFormat(pf32bit);
      pBlankThumb->SetSize(ilstThumbnails->Width(), ilstThumbnails->Height());
      pBlankThumb->Canvas()->Brush->SetColor(clWhite);
      pBlankThumb->Canvas()->FillRect(Rect(0, 0, pBlankThumb->Width(), pBlankThumb->Height()));
      frameSilver(pBlankThumb.get());
    }
    // The blank takes up a real place in the image list, so makeDeferredThumbnails can later
    // replace the picture at the page's own index without moving the others.
    ilstThumbnails->Add(pBlankThumb.get(), nullptr);
    // The entry is not taken out when the page is deleted; makeDeferredThumbnails drops it when
    // its turn comes.
    vDeferredThumbs.emplace_back(page, page->nSerial);
    // Made anyway when no paint comes (a minimised editor).
    scheduleDeferredThumbnails(500);
  } else {
    thumb = listThumbnail(page, ilstThumbnails->Width(), ilstThumbnails->Height());
    ilstThumbnails->Add(thumb.get(), nullptr);
    thumb.reset();
  }

  QString url, title;
  page->getCaptureSource(url, title);
  // The item starts without a caption, and setCaptureName fills it in below. The slot in
  // pCaptureNames may already exist, because closeAllEditForms empties the list but not the names;
  // an old name found there is blanked rather than followed by a second entry.
  const int index = lvAnnotations->AddItem(QString());
  if (index < pCaptureNames.size())
    pCaptureNames[index] = QString();
  else
    pCaptureNames << QString();
  // The template's name is made only when no name was given: it counts on.
  const QString given =
      name.isEmpty() && ol::programServices() ? ol::programServices()->expandFileNameTemplate(url, title) : name;
  // The page joins the list before its name is made unique.
  vectEditForms.push_back(page);
  setCaptureName(index, given);
  // The picture was added last, so its index is the count less one, the same number as the item's
  // own index while the lists are in step.
  lvAnnotations->SetItemImageIndex(index, ilstThumbnails->Count() - 1);
  lvAnnotations->ClearSelection();
  if (select) {
    lvAnnotations->SetItemIndex(index);
    lvAnnotations->MakeVisible(index);
  }
  page->resetEditingState();
}

void TMainEditor::pageWasPainted() {
  // Painting is frequent, so the usual case of nothing waiting ends here.
  if (vDeferredThumbs.empty()) return;
  // After this turn of the event loop: the painted window is flushed first.
  scheduleDeferredThumbnails(0);
}

void TMainEditor::scheduleDeferredThumbnails(int delayMs) {
  // One single-shot timer serves all requests. It is made at first need and belongs to the window,
  // which deletes it with its other children.
  if (!tmrDeferredThumbs) {
    tmrDeferredThumbs = new QTimer(this);
    tmrDeferredThumbs->setSingleShot(true);
    connect(tmrDeferredThumbs, &QTimer::timeout, this, [this] { makeDeferredThumbnails(); });
  }
  // A slice already due stays due.
  if (tmrDeferredThumbs->isActive() && tmrDeferredThumbs->remainingTime() <= delayMs) return;
  // Starting a running timer replaces its delay, so a more urgent request brings the work forward.
  // With 300 ms left of the first 500, a request for 0 restarts it at once; a later request for
  // 500 then finds it due sooner and leaves it alone.
  tmrDeferredThumbs->start(delayMs);
}

void TMainEditor::makeDeferredThumbnails() {
  // Under a hold nothing is rescheduled here. The entries stay queued, and the end of the last
  // TThumbnailHold starts the timer again.
  if (vDeferredThumbs.empty() || nThumbnailHolds > 0) return;
  // A slice, then the window's own events: a thousand pages' pictures take
  // a second, and the list and the page stay live meanwhile.
  constexpr qint64 kSliceMs = 20;
  constexpr int kPauseMs = 20;
  QElapsedTimer slice;
  slice.start();
  size_t done = 0;
  bool changed = false;
  // The first entry is handled whatever the clock says, so each slice makes progress even when a
  // single picture takes longer than 20 ms.
  while (done < vDeferredThumbs.size() && (done == 0 || slice.elapsed() < kSliceMs)) {
    const auto [page, serial] = vDeferredThumbs[done++];
    // The index is looked up at this moment, not stored with the entry: pages may have been moved
    // or deleted since it was queued.
    const int i = indexOfEditForm(page);
    // The page the blank was made for, not a later one at the same address.
    if (!page || i < 0 || page->nSerial != serial || i >= ilstThumbnails->Count()) continue;
    // This picture takes in every change made so far.
    page->takeThumbnailChange();
    std::unique_ptr<TBitmap> thumb = listThumbnail(page, ilstThumbnails->Width(), ilstThumbnails->Height());
    ilstThumbnails->Replace(i, thumb.get(), nullptr);
    changed = true;
  }
  // Entries that were skipped go as well as those that were drawn; otherwise a deleted page would
  // keep the queue from emptying.
  vDeferredThumbs.erase(vDeferredThumbs.begin(), vDeferredThumbs.begin() + static_cast<std::ptrdiff_t>(done));
  if (changed) lvAnnotations->RefreshImages();
  if (!vDeferredThumbs.empty()) scheduleDeferredThumbnails(kPauseMs);
}

TMainEditor::TThumbnailHold::TThumbnailHold(TMainEditor* editor) : pEditor(editor) {
  // Holds are counted, so they may overlap. A null editor makes the hold do nothing; a real one
  // must outlive the hold, since the destructor uses it again.
  if (pEditor) ++pEditor->nThumbnailHolds;
}

TMainEditor::TThumbnailHold::~TThumbnailHold() {
  // With two holds open, ending the first brings the count from 2 to 1 and returns; ending the
  // second brings it to 0 and lets the waiting pictures be made.
  if (!pEditor || --pEditor->nThumbnailHolds > 0) return;
  if (!pEditor->vDeferredThumbs.empty()) pEditor->scheduleDeferredThumbnails(0);
}

bool TMainEditor::isThumbnailDeferred(const TEditForm* page) const {
  return std::any_of(vDeferredThumbs.begin(), vDeferredThumbs.end(),
                     [page](const auto& entry) { return entry.first == page; });
}

QString TMainEditor::getCaptureName(int index) const {
  // The item count is checked as well as the names, because pCaptureNames can be longer than the
  // list after closeAllEditForms. An index of -1, which indexOfEditForm gives for an unknown page,
  // yields an empty name.
  if (index < 0 || index >= lvAnnotations->ItemCount() || index >= pCaptureNames.size()) return QString();
  return pCaptureNames[index];
}

QString TMainEditor::getEditFormName(const TEditForm* page) const { return getCaptureName(indexOfEditForm(page)); }

void TMainEditor::setCaptureName(int index, const QString& name) {
  // Every name is held to the rename box's rules, wherever it comes from (a
  // page title, a file's name, a project): the list, the caption, a project
  // and an upload all carry the same name.
  const QString shown = cleanCaptureName(name);
  const int items = lvAnnotations->ItemCount();
  QString candidate;
  // Tries the plain name, then the name with _1, _2 and so on until no other page has it. With
  // pages "a" and "a_1" present, a new "a" becomes "a_2".
  for (int k = 0;; ++k) {
    // Held to what a page keeps, its number included, so the name saved is
    // the name read back.
    const QString suffix = k == 0 ? QString() : QStringLiteral("_%1").arg(k);
    // The room for the number is taken from the name: the suffix "_12" leaves it three characters
    // less than the limit. The comparison below is made on this shortened result, as that is what
    // gets stored.
    candidate = boundedCaptureName(shown, kMaxCaptureNameChars - suffix.size()) + suffix;
    bool taken = false;
    // The page's own slot is passed over, so giving a page the name it already has does not add a
    // number. Slots beyond the item count are leftovers and do not count as taken.
    for (int j = 0; j < items && j < pCaptureNames.size() && !taken; ++j)
      taken = j != index && pCaptureNames[j] == candidate;
    if (!taken) break;
  }
  if (index < 0 || index >= items) return;
  lvAnnotations->SetItemCaption(index, shortCaption(candidate));
  pCaptureNames[index] = candidate;
  if (index == indexOfEditForm(getCurrentEditForm())) updateCaption();
}

// With no current page the index is -1, the name is empty and the window's caption is cleared.
void TMainEditor::updateCaption() { SetCaption(getCaptureName(indexOfEditForm(getCurrentEditForm()))); }

// ================================================================ finding pages

TEditForm* TMainEditor::getCurrentEditForm() const {
  // The current page is the one whose tools panel sits in pnlEditor, not the one in
  // pCurrentEditForm. Moving that panel in activateEditForm and parkEditForm is therefore what
  // changes the answer, and code that needs the old page must ask before the move. Pages without a
  // tools panel are passed over.
  for (TEditForm* page : vectEditForms)
    if (page && page->pnlTools && page->pnlTools->parentWidget() == pnlEditor) return page;
  return nullptr;
}

TEditForm* TMainEditor::getEditForm(int index) const {
  // The caller must pass the index of an existing page; the vector is read without a further check
  // after the assertion.
  const bool exists = index >= 0 && index < getEditFormCount() && vectEditForms[index] != nullptr;
  OL_ASSERT(exists && "vectEditForms[nIdx]!=NULL", "uMainEditor");
  return vectEditForms[index];
}

int TMainEditor::indexOfEditForm(const TEditForm* page) const {
  const auto it = std::find(vectEditForms.begin(), vectEditForms.end(), page);
  // A null page gives -1 even if the vector held a null entry.
  return page && it != vectEditForms.end() ? static_cast<int>(it - vectEditForms.begin()) : -1;
}

std::vector<TEditForm*> TMainEditor::getSelectedEditForms() const {
  std::vector<TEditForm*> out;
  for (int i = 0; i < lvAnnotations->ItemCount() && i < getEditFormCount(); ++i)
    if (lvAnnotations->ItemSelected(i)) out.push_back(vectEditForms[i]);
  return out;
}

// ================================================================ current and parked pages

void TMainEditor::activateEditForm(TEditForm* page, bool keepSelection, bool showFollows) {
  // A page has to be in vectEditForms before it can be shown. The steps below run in a fixed
  // order: note where the keyboard was, park the old page, build and dock the new one, then bring
  // caption, page and buttons up to date.
  if (!page || indexOfEditForm(page) < 0) return;
  TEditForm* current = getCurrentEditForm();
  // Kept for activatePreviousEditForm. It is -1 when no page was current, for instance after the
  // current one was deleted.
  nPrevEditFormIdx = indexOfEditForm(current);
  if (!keepSelection) {
    BulkSelection bulk(bBulkSelection);
    lvAnnotations->SetItemIndex(indexOfEditForm(page));
    lvAnnotations->MakeVisible(lvAnnotations->FirstSelected());
  }
  // Must come before the panel is hidden: hiding takes the keyboard focus off the controls inside
  // it, and the focus could no longer be found on the page.
  if (current != page) noteKeysLeavingPage();
  pnlEditor->hide();
  if (current && current != page) deactivateEditForm(current);
  // Parking released the page's controls, so they are made anew before scrollBox and pnlTools are
  // touched.
  page->buildControls();
  page->scrollBox->setParent(pnlEditor);
  page->pnlTools->setParent(pnlEditor);
  // Qt hides a widget when its parent is changed, so both parts need to be shown again after the
  // move.
  page->scrollBox->show();
  page->pnlTools->show();
  pnlEditor->show();
  // Lays the docked controls out for the panel's size.
  layoutEditorPanel();
  // Reading the flag also lowers it, so the focus is handed on once and a later switch does not
  // take the keyboard from the list.
  if (std::exchange(bKeysToNextPage, false)) {
    page->scrollBox->setFocus(Qt::OtherFocusReason);
    if (!isVisible()) pKeysBeforeHidden = page->scrollBox;
  }
  updateCaption();
  if (!showFollows) page->FormShow(page);
  updateUndoRedoButtons();
}

void TMainEditor::activateEditFormAt(int index, bool keepSelection) {
  TEditForm* page = index >= 0 && index < getEditFormCount() ? vectEditForms[index] : nullptr;
  OL_ASSERT(page != NULL && "pNewEditForm!=NULL", "uMainEditor");
  // Going on for the page already shown would record it as its own predecessor in
  // nPrevEditFormIdx, and Ctrl+Tab would have nowhere to go back to.
  if (page == getCurrentEditForm()) return;
  activateEditForm(page, keepSelection);
  pCurrentEditForm = page;
}

void TMainEditor::deactivateEditForm(TEditForm* page) { parkEditForm(page, true); }

void TMainEditor::noteKeysLeavingPage() {
  // A hidden window (a file being opened) keeps the control in hand for
  // its showing again.
  QWidget* keys = isVisible() ? focusWidget() : pKeysBeforeHidden.data();
  // The flag is raised here but not lowered, so a second call during the same switch, made from
  // parkEditForm, does no harm. activateEditForm uses it up; the deleting methods drop it when
  // they finish.
  if (keys && isPageWidget(keys)) bKeysToNextPage = true;
}

void TMainEditor::parkEditForm(TEditForm* page, bool stays) {
  // A null page, or one already parked, is let through without effect; closeAllEditForms relies on
  // this when no page is current.
  if (!page || !page->hasControls()) return;
  // Asked before the tools panel moves back to the page, since from then on the page no longer
  // counts as current.
  if (page == getCurrentEditForm()) noteKeysLeavingPage();
  // Before the page is hidden: its canvas places the drawing's annotation.
  page->endDrawing(stays);
  // A page about to be deleted needs no new picture, so its pending change is not even taken.
  if (stays && page->takeThumbnailChange()) queueThumbnail(page);
  page->FormHide(page);
  page->pnlTools->setParent(page);
  page->scrollBox->setParent(page);
  page->pnlTools->show();
  page->scrollBox->show();
  // A hidden page keeps its picture, annotations and histories, not its
  // controls.
  page->releaseControls();
}

// ================================================================ deleting

TEditForm* TMainEditor::takePage(int index) {
  // Takes the page out of the parallel lists and hands it to the caller, who must delete it. The
  // index must be valid, and a page on screen should have been parked first, as this does not
  // touch its controls.
  TEditForm* page = vectEditForms[index];
  vectEditForms.erase(vectEditForms.begin() + index);
  ilstThumbnails->Delete(index);
  lvAnnotations->DeleteItem(index);
  if (index < pCaptureNames.size()) pCaptureNames.removeAt(index);
  // The image list closed the gap, so the items behind it must point one lower. Deleting page 1 of
  // four leaves items showing images 0, 2 and 3, which become 0, 1 and 2.
  for (int i = index; i < lvAnnotations->ItemCount(); ++i)
    lvAnnotations->SetItemImageIndex(i, lvAnnotations->ItemImageIndex(i) - 1);
  if (pCurrentEditForm == page) pCurrentEditForm = nullptr;
  if (vectEditForms.empty()) {
    // A project file named earlier belongs to pages that are gone: the next
    // project Save asks again.
    strProjectFileName.clear();
    nPrevEditFormIdx = -1;
  }
  return page;
}

void TMainEditor::deleteEditForm(int index) {
  if (index < 0 || index >= getEditFormCount()) return;
  BulkSelection bulk(bBulkSelection);
  // Asked before parking, after which the page would no longer be the current one.
  const bool wasCurrent = vectEditForms[index] == getCurrentEditForm();
  if (wasCurrent) parkEditForm(vectEditForms[index], false);
  // The page leaves the structures before it is deleted, so that nothing
  // that runs meanwhile finds it.
  std::unique_ptr<TEditForm> page(takePage(index));
  const int count = getEditFormCount();
  // The page that slides into the freed place comes next, or the new last one. Of three pages,
  // deleting 0 gives 0, deleting 2 gives 1; deleting a sole page gives -1 and closes the editor.
  const int next = index < count ? index : (index - 1 >= 0 && count > 0 ? index - 1 : -1);
  if (next < 0) {
    if (TProgramServices* program = ol::programServices()) program->closeEditor();
  } else if (wasCurrent) {
    activateEditFormAt(next, false);
  }
  // Deleted explicitly rather than at the end of the scope, so that its memory is already free
  // when releaseFreedMemory runs.
  page.reset();
  bKeysToNextPage = false;
  ol::vcl::releaseFreedMemory();
}

void TMainEditor::removeEditForm(TEditForm* page) { deleteEditForm(indexOfEditForm(page)); }

void TMainEditor::deleteCurrentEditForm() {
  if (TEditForm* page = getCurrentEditForm()) removeEditForm(page);
}

void TMainEditor::deleteSelectedEditForms() {
  BulkSelection bulk(bBulkSelection);
  // Read before anything is deleted: it decides which place is shown afterwards.
  const int focused = lvAnnotations->ItemFocused();
  TEditForm* current = getCurrentEditForm();
  bool currentDeleted = false;
  // The first selected item is asked for again in each round, because a deletion shifts the
  // indexes behind it.
  for (int i = lvAnnotations->FirstSelected(); i >= 0 && i < getEditFormCount(); i = lvAnnotations->FirstSelected()) {
    if (vectEditForms[i] == current) {
      parkEditForm(current, false);
      current = nullptr;
      currentDeleted = true;
    }
    delete takePage(i);
  }
  ol::vcl::releaseFreedMemory();
  if (currentDeleted) {
    // No focused item counts as place 0, and a place past the end becomes the last page. With five
    // pages, focus on 4 and pages 3 and 4 deleted, 4 becomes 2. With no pages left it is -1 and
    // nothing is activated; lblClick then closes the editor.
    int i = std::max(focused, 0);
    if (i >= getEditFormCount()) i = getEditFormCount() - 1;
    if (i >= 0) activateEditFormAt(i, false);
  } else if (current) {
    lvAnnotations->SetItemIndex(indexOfEditForm(current));
  }
  bKeysToNextPage = false;
}

void TMainEditor::deleteAllEditFormsExcept(int keep) {
  if (keep < 0 || keep >= getEditFormCount()) return;
  BulkSelection bulk(bBulkSelection);
  TEditForm* kept = vectEditForms[keep];
  // Runs from the end, so a deletion does not shift the indexes still to be visited. Nothing is
  // parked here: lblClick passes the current page as the one to keep.
  for (int i = getEditFormCount() - 1; i >= 0; --i)
    if (vectEditForms[i] != kept) delete takePage(i);
  lvAnnotations->SetItemImageIndex(0, 0);
  ol::vcl::releaseFreedMemory();
}

void TMainEditor::closeAllEditForms() {
  BulkSelection bulk(bBulkSelection);
  parkEditForm(getCurrentEditForm(), false);
  bKeysToNextPage = false;
  while (!vectEditForms.empty()) {
    TEditForm* page = vectEditForms.back();
    // Out of the vector before it is deleted, so a lookup made during the deletion does not find
    // it.
    vectEditForms.pop_back();
    delete page;
  }
  lvAnnotations->ClearItems();
  ilstThumbnails->Clear();
  pCurrentEditForm = nullptr;
  nPrevEditFormIdx = -1;
  strProjectFileName.clear();
  ol::vcl::releaseFreedMemory();
}

bool TMainEditor::confirmDelete() {
  return showPromptDialog(QStringLiteral("Confirmation"),
                          QStringLiteral("Are you sure you want to delete selected capture(s)?"),
                          MB_YESNO | MB_ICONQUESTION, QStringLiteral("cmbDeleteCaptures"), poScreenCenter) == IDYES;
}

void TMainEditor::lblClick(TObject* Sender) {
  BulkSelection bulk(bBulkSelection);
  const int current = indexOfEditForm(getCurrentEditForm());
  // Each command can come from a label or a menu item. Both are compared as QObject pointers,
  // since their types differ.
  auto is = [Sender](auto* a, auto* b) {
    return Sender == static_cast<QObject*>(a) || Sender == static_cast<QObject*>(b);
  };
  if (is(lblDeleteSelected, mnuDeleteSelected)) {
    if (confirmDelete()) deleteSelectedEditForms();
    TProgramServices* program = ol::programServices();
    if (getEditFormCount() == 0 && program) {
      program->updateResumeMenu(false);
      program->closeEditor();
    }
  } else if (is(lblDeleteAll, mnuDeleteAll)) {
    if (confirmDelete()) {
      closeAllEditForms();
      if (TProgramServices* program = ol::programServices()) {
        program->updateResumeMenu(false);
        program->closeEditor();
      }
    }
  } else if (is(lblDeleteExcept, mnuDeleteExcept)) {
    if (confirmDelete()) deleteAllEditFormsExcept(current);
  } else if (is(lblSelectAll, mnuSelectAll)) {
    lvAnnotations->SelectAll();
  } else if (is(lblSelectCurrent, lblSelectCurrent)) {
    // Selects without activating: the flag raised at the top keeps lvAnnotationsSelectItem from
    // following each change.
    if (current >= 0)
      for (int i = 0; i < lvAnnotations->ItemCount(); ++i)
        lvAnnotations->SetItemSelected(i, i == current);
  } else if (is(lblSelectAllExcept, mnuSelectAllExcept)) {
    if (current >= 0)
      for (int i = 0; i < lvAnnotations->ItemCount(); ++i)
        lvAnnotations->SetItemSelected(i, i != current);
  }
}

// ================================================================ moving

void TMainEditor::moveEditForm(int from, int to) {
  const int count = getEditFormCount();
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  BulkSelection bulk(bBulkSelection);
  const int step = from > to ? -1 : 1;
  // Swaps neighbours step by step, so the pages in between shift by one and keep their order.
  // Moving A from 0 to 2 in A B C gives B A C, then B C A.
  for (int i = from; i != to; i += step) {
    std::swap(vectEditForms[i], vectEditForms[i + step]);
    const QString caption = lvAnnotations->ItemCaption(i);
    lvAnnotations->SetItemCaption(i, lvAnnotations->ItemCaption(i + step));
    lvAnnotations->SetItemCaption(i + step, caption);
    pCaptureNames.swapItemsAt(i, i + step);
  }
  // The image moves; the items keep their image indexes.
  QImage moved = ilstThumbnails->Image(from);
  ilstThumbnails->Delete(from);
  std::vector<QImage> images;
  for (int i = 0; i < ilstThumbnails->Count(); ++i)
    images.push_back(ilstThumbnails->Image(i));
  // With the moved image already taken out, the target index fits both directions. Images a b c
  // become b c, then b c a for a move from 0 to 2; a move from 2 to 0 gives a b, then c a b.
  images.insert(images.begin() + to, moved);
  ilstThumbnails->Clear();
  for (const QImage& image : images)
    ilstThumbnails->AddImage(image);
  lvAnnotations->RefreshImages();
}

// ================================================================ switching from the list

void TMainEditor::lvAnnotationsSelectItem(int item, bool) {
  if (bBulkSelection || item < 0 || item >= getEditFormCount()) return;
  // With Shift down the user is extending the selection, and with the mouse held the page is
  // switched by lvAnnotationsMouseDown. What remains is mainly moving through the list with the
  // keys.
  if (GetKeyState(VK_SHIFT) < 0 || lvAnnotations->HasMouseCapture()) return;
  activateEditFormAt(item, false);
}

void TMainEditor::lvAnnotationsMouseDown(TMouseButton, int x, int y) {
  bListFocused = true;
  const int item = lvAnnotations->GetItemAt(x, y);
  TEditForm* current = getCurrentEditForm();
  if (item >= 0 && item < getEditFormCount() && current && item != indexOfEditForm(current))
    activateEditFormAt(item, false);
}

void TMainEditor::lvAnnotationsKeyPress(QChar& key) {
  if (key != QLatin1Char('\r')) return;
  // Read before the selection is cleared; activation then selects this one item again.
  const int selected = lvAnnotations->FirstSelected();
  if (selected < 0 || selected == indexOfEditForm(getCurrentEditForm())) return;
  BulkSelection bulk(bBulkSelection);
  lvAnnotations->ClearSelection();
  activateEditFormAt(selected, false);
}

void TMainEditor::lvAnnotationsKeyDown(uint16_t& key, TShiftState shift) {
  const bool ctrl = shift & ssCtrl;
  if (key == VK_DELETE && lvAnnotations->hasFocus()) {
    // Zeroing the key marks it as handled, by the VCL's convention, so it is not processed
    // further. The other branches do the same.
    key = 0;
    lblDeleteSelected->OnClick(lblDeleteSelected);
  } else if (ctrl && key == 'A') {
    key = 0;
    BulkSelection bulk(bBulkSelection);
    lvAnnotations->SelectAll();
  } else if (key == (VK_F1 + 1) && (shift & (ssCtrl | ssAlt | ssShift)) == 0 && lvAnnotations->ItemFocused() >= 0) {
    // The code after VK_F1 is F2, accepted without Ctrl, Alt or Shift.
    key = 0;
    lvAnnotations->EditCaption(lvAnnotations->ItemFocused());
  } else if (ctrl && key == VK_TAB) {
    key = 0;
    activatePreviousEditForm();
  } else if (ctrl && key == VK_PRIOR) {
    key = 0;
    activateNeighbourEditForm(false);
  } else if (ctrl && key == VK_NEXT) {
    key = 0;
    activateNeighbourEditForm(true);
  } else if (key == VK_RETURN) {
    QChar enter(QLatin1Char('\r'));
    key = 0;
    lvAnnotationsKeyPress(enter);
  }
}

void TMainEditor::activatePreviousEditForm() {
  const int count = lvAnnotations->ItemCount();
  if (nPrevEditFormIdx == -1 || count == 0) return;
  int i = nPrevEditFormIdx;
  // Deletions can leave the remembered index past the end. Then the item after the focused one is
  // taken, or the first: index 5 with three items and focus on 2 gives 3, then 0. In the normal
  // case activation stores the page being left, so repeating the key alternates between two pages.
  if (i >= count) i = lvAnnotations->ItemFocused() + 1;
  if (i >= count) i = 0;
  BulkSelection bulk(bBulkSelection);
  lvAnnotations->ClearSelection();
  activateEditFormAt(i, false);
}

void TMainEditor::activateNeighbourEditForm(bool forward) {
  TEditForm* current = getCurrentEditForm();
  if (!current) return;
  const int count = lvAnnotations->ItemCount();
  int i = indexOfEditForm(current) + (forward ? 1 : -1);
  // Wraps at both ends: of four pages, forward from 3 gives 4 and so 0, back from 0 gives -1 and
  // so 3.
  if (i < 0) i = count - 1;
  if (i >= count) i = 0;
  BulkSelection bulk(bBulkSelection);
  lvAnnotations->ClearSelection();
  activateEditFormAt(i, false);
}

// ================================================================ renaming

bool TMainEditor::renameCapture(int index) {
  if (index < 0 || index >= lvAnnotations->ItemCount()) return false;
  auto dialog = std::make_unique<TNameInput>(nullptr);
  dialog->memName->SetText(getCaptureName(index));
  dialog->memName->selectAll();
  const bool ok = dialog->ShowModal() == mrOk;
  // However the dialog ended, its name is a plain file name.
  dialog->FormClose();
  // The stored name can differ from the typed one, as setCaptureName cleans it, bounds it and adds
  // a number if another page has it.
  if (ok) setCaptureName(index, dialog->memName->Text());
  dialog.reset();
  BulkSelection bulk(bBulkSelection);
  // Runs after a cancelled dialog too. The item is left selected, and the raised flag keeps this
  // from switching pages.
  lvAnnotations->SetItemSelected(index, false);
  lvAnnotations->SetItemSelected(index, true);
  updateCaption();
  return ok;
}
