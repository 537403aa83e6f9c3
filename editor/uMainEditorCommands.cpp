// The editor window's commands: the "Then:" links, opening projects and
// files, the tool buttons and small commands, and the window's keys. The
// commands that reach the output, upload and about units hand over to the
// output commands the program installed, as those units lie above the editor.
#include "annotation/uGraphUtils.h"
#include "base/uProgramServices.h"
#include "base/uPromptDialog.h"
#include "editor/uBusyGuard.h"
#include "editor/uEditor.h"
#include "editor/uImageSettingsForm.h"
#include "editor/uMainEditor.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/KeyMap.h"
#include "platform/win32/VirtualKeys.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QKeyEvent>
#include <QWheelEvent>

namespace {

uint16_t keyCodeOf(const QKeyEvent* event) { return static_cast<uint16_t>(ol::keys::vkOfEvent(event)); }

void raiseWindow(TForm* form) {
  if (!form->isVisible()) return;
  if (form->isMinimized()) form->showNormal();
  form->raise();
  form->activateWindow();
}

TEditorOutputCommands* pOutputCommands = nullptr;

} // namespace

// ================================================================ output

void TMainEditor::setOutputCommands(TEditorOutputCommands* commands) { pOutputCommands = commands; }

void TMainEditor::btnCopyClick(TObject* Sender) {
  if (pOutputCommands) pOutputCommands->output(*this, Sender);
}

void TMainEditor::savePageAs(TEditForm* page) {
  if (pOutputCommands) pOutputCommands->savePageAs(*this, page);
}

void TMainEditor::btnPrintClick(TObject*) {
  if (pOutputCommands) pOutputCommands->print(*this);
}

void TMainEditor::btnSaveProjectClick(TObject* Sender) {
  if (pOutputCommands) pOutputCommands->saveProject(*this, Sender);
}

void TMainEditor::tbtnAboutClick(TObject*) {
  if (pOutputCommands) pOutputCommands->showAbout(*this);
}

void TMainEditor::lblOutputClick(TObject* Sender) {
  const std::pair<TLabel*, TToolButton*> links[] = {
      {lblUpload, btnUpload}, {lblSave, btnPublish}, {lblCopy, btnCopy}, {lblMail, btnMail}, {lblEditExt, btnExternalViewer}};
  for (const auto& [label, button] : links)
    if (Sender == label) button->Click();
}

void TMainEditor::btnExitClick(TObject*) { Hide(); }

// ================================================================ projects and files

void TMainEditor::btnLoadProjectClick(TObject*) {
  raiseWindow(this);
  TBusyGuard busy(bBusy);
  if (!busy.begin()) return;
  ol::ui::FileDialogRequest request;
  request.kind = ol::ui::FileDialogRequest::OpenMultiple;
  request.owner = this;
  request.title = QStringLiteral("Open Project or File...");
  request.filter = kLoadProjectFilter;
  const ol::ui::FileDialogResult chosen = ol::ui::showFileDialog(request);
  if (!chosen.accepted || chosen.files.isEmpty()) return;
  // A project that opens becomes the one a project Save writes over (the
  // program's open names it); of several files chosen at once none does.
  const QString before = strProjectFileName;
  try {
    openFiles(chosen.files);
  } catch (...) {
    if (TProgramServices* program = ol::programServices()) program->hideProgress();
    throw;
  }
  if (chosen.files.size() != 1) strProjectFileName = before;
}

bool TMainEditor::openFiles(const QStringList& files) {
  const int n = static_cast<int>(files.size());
  TProgramServices* program = ol::programServices();
  if (n > 1 && program) program->showProgress(QStringLiteral("Please wait: loading..."), n);
  const bool wasVisible = isVisible();
  Hide();
  // A box about one of the files comes up over this window again.
  const QScopedValueRollback hidden(bHiddenForOpening, wasVisible);
  bool any = false;
  for (const QString& file : files) {
    // Opening a file may run a nested loop in which the program goes.
    program = ol::programServices();
    if (program) any |= program->openFile(file, n > 1);
    if (n > 1 && program) program->stepProgress(1);
  }
  program = ol::programServices();
  if (n > 1 && program) program->hideProgress();
  Show();
  return any;
}

// ================================================================ tools and small commands

std::vector<TToolButton*> TMainEditor::tools() const {
  return {btnPointer, btnWndSelector, btnTextShape, btnTextPen, btnTextLine, btnText, btnRectHightlight, btnLine};
}

void TMainEditor::btnPointerClick(TObject* Sender) {
  if (auto* b = qobject_cast<TToolButton*>(Sender)) selectToolButton(b);
  if (TEditForm* page = getCurrentEditForm()) page->resetEditingState();
}

void TMainEditor::selectToolButton(TToolButton* button) {
  if (!button) return;
  // btnPointer is a drop-down button outside the group: it is put down
  // (checked) by hand, the others by their group.
  for (TToolButton* b : tools())
    if (b != btnPointer) b->SetDown(b == button);
  btnPointer->SetDown(button == btnPointer);
  btnPointer->setCheckable(true);
  btnPointer->setChecked(button == btnPointer);
}

void TMainEditor::mnuPolygonClick(TObject* Sender) {
  for (TMenuItem* m : {mnuRectangle, mnuEllipse, mnuPolygon})
    m->SetChecked(false);
  nSelectionShape = Sender == mnuEllipse ? 1 : Sender == mnuPolygon ? 2 : 0;
  if (TProgramServices* program = ol::programServices()) program->setRegionShape(nSelectionShape);
  if (auto* item = qobject_cast<TMenuItem*>(Sender)) item->SetChecked(true);
  if (!btnPointer->Down()) btnPointerClick(btnPointer);
}

void TMainEditor::updateUndoRedoButtons() {
  TEditForm* page = getCurrentEditForm();
  if (!page) return;
  tbtnUndo->SetEnabled(!page->stkUndo.empty());
  tbtnRedo->SetEnabled(!page->stkRedo.empty());
}

void TMainEditor::onUndoRedo(TObject* Sender) {
  if (TEditForm* page = getCurrentEditForm()) page->undoRedo(Sender == tbtnUndo);
  updateUndoRedoButtons();
}

void TMainEditor::btnOptionsClick(TObject*) {
  TBusyGuard busy(bBusy);
  if (!busy.begin()) return;
  if (TProgramServices* program = ol::programServices()) program->showOptions();
}

void TMainEditor::btnImageClick(TObject*) {
  ol::ui::FileDialogRequest request;
  request.owner = this;
  request.title = QStringLiteral("Open Image");
  request.filter = kOpenPictureFilter;
  const ol::ui::FileDialogResult chosen = ol::ui::showFileDialog(request);
  TEditForm* page = getCurrentEditForm();
  if (!chosen.accepted || chosen.files.isEmpty() || !page) return;
  page->resetEditingState();
  uint32_t transparent = 0xFF000000u;
  std::unique_ptr<TBitmap> bitmap = loadImageFile(chosen.files[0], transparent);
  if (!bitmap) return;
  if (showImageSettings(bitmap.get(), transparent, QString()))
    page->addPictureAnnotation(bitmap.get(), page->ptPastePoint.x, page->ptPastePoint.y, false);
}

bool TMainEditor::showImageSettings(TBitmap* bitmap, uint32_t transparentColour, const QString& caption) {
  if (!bitmap) return false;
  // The preview sets the bitmap's transparency as the user tries colours; a
  // cancel gives the bitmap back as it came.
  const bool wasTransparent = bitmap->Transparent();
  const TTransparentMode wasMode = bitmap->TransparentMode();
  const TColor wasColour = bitmap->TransparentColor();
  TImageSettingsForm dialog(nullptr);
  if (!caption.isEmpty()) dialog.SetCaption(caption);
  // The colour comes as the swatch holds it (0x00BBGGRR); 0xFF000000: none.
  const bool hasColour = transparentColour != 0xFF000000u;
  dialog.setImage(bitmap, hasColour, static_cast<TColor>(transparentColour & 0xFFFFFF));
  if (dialog.ShowModal() != mrOk) {
    bitmap->SetTransparent(wasTransparent);
    bitmap->SetTransparentMode(wasMode);
    bitmap->SetTransparentColor(wasColour);
    return false;
  }
  // The key in pixel order (red in bits 16-23), or none.
  const uint32_t key =
      dialog.isTransparent() ? (ol::vcl::colorToQRgb(dialog.swatchColor()) & 0xFFFFFFu) : 0xFF000000u;
  bitmap->SetTransparent(dialog.isTransparent());
  bitmap->SetTransparentMode(tmFixed);
  bitmap->SetTransparentColor(dialog.isTransparent() ? dialog.swatchColor() : clNone);
  applyTransparentColor(bitmap, key, 0);
  return true;
}

// ================================================================ keys

bool TMainEditor::FormKeyDown(uint16_t& Key, TShiftState Shift, bool toPage) {
  // While a drag of the page's canvas runs, the page alone decides what a
  // key does (nothing but ending the drag, or the copy flag).
  if (TEditForm* page = getCurrentEditForm(); page && page->pbScreen->Dragging()) {
    page->FormKeyDown(page, Key, Shift);
    return Key == 0;
  }
  // The freehand tool takes every key for itself.
  if (btnTextPen->Down()) return false;
  const bool ctrl = Shift & ssCtrl, alt = Shift & ssAlt;
  auto click = [&](TToolButton* b) {
    b->Click();
    return true;
  };
  auto tool = [&](TToolButton* b) {
    if (!b->Enabled() || b->isHidden()) return false;
    b->SetDown(true);
    b->Click();
    return true;
  };
  bool done = false;
  if (ctrl && !alt) {
    switch (Key) {
    case VK_F1:
      done = click(btnUpload);
      break;
    case (VK_F1 + 1):
      done = click(btnPublish);
      break;
    case (VK_F1 + 2):
      done = click(btnCopy);
      break;
    case (VK_F1 + 3):
      done = click(btnMail);
      break;
    case (VK_F1 + 4):
      done = click(btnExternalViewer);
      break;
    case 'P':
      done = click(btnPrint);
      break;
    case 'S':
      done = click(btnSaveProject);
      break;
    case 'O':
      done = click(btnLoadProject);
      break;
    default:
      break;
    }
  } else if (alt && !ctrl) {
    switch (Key) {
    case '1':
      done = click(btnPointer);
      break;
    case '2':
      done = isStandalone() && tool(btnWndSelector);
      break;
    case '3':
      done = tool(btnTextShape);
      break;
    case '4':
      done = tool(btnTextPen);
      break;
    case '5':
      done = tool(btnText);
      break;
    case '6':
      done = tool(btnTextLine);
      break;
    case '7':
      done = btnImage->Enabled() && click(btnImage);
      break;
    default:
      break;
    }
  } else if (!ctrl && !alt && Key == VK_F1) {
    if (TProgramServices* program = ol::programServices()) program->showHelp();
    done = true;
  }
  if (done) {
    Key = 0;
    return true;
  }
  TEditForm* page = getCurrentEditForm();
  if (!page || bListFocused || !toPage) return false;
  if (Key == VK_DELETE && !page->pDraggedShape && !page->pSelection && page->vShapes.empty()) {
    Key = 0;
    lblDeleteSelected->OnClick(lblDeleteSelected);
    return true;
  }
  page->FormKeyDown(page, Key, Shift);
  return Key == 0;
}

void TMainEditor::FormKeyPress(QChar& Key) {
  if (TEditForm* page = getCurrentEditForm()) {
    page->FormKeyPress(page, Key);
    return;
  }
  if (Key == QChar(27)) {
    Key = QChar();
    Hide();
  }
}

void TMainEditor::lvAnnotationsKeyUp(uint16_t& Key, TShiftState Shift) {
  if (TEditForm* page = getCurrentEditForm()) page->FormKeyUp(page, Key, Shift);
}

bool TMainEditor::FormMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  TEditForm* page = getCurrentEditForm();
  if (!page) return false;
  bool handled = false;
  page->scrollBoxMouseWheel(page->scrollBox, Shift, WheelDelta, MousePos, handled);
  return handled;
}

bool TMainEditor::isPageWidget(const QWidget* widget) const {
  TEditForm* page = getCurrentEditForm();
  return page && (page->scrollBox->isAncestorOf(widget) || widget == page->scrollBox ||
                  page->pnlTools->isAncestorOf(widget) || widget == page->pnlTools);
}

bool TMainEditor::previewWheel(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // The page takes the wheel over its own controls itself.
  if (widget->window() != this || isPageWidget(widget)) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  const int delta = wheel->angleDelta().y();
  if (delta == 0) return false;
  const QPoint at = wheel->globalPosition().toPoint();
  bool handled = false;
  ol::vcl::runGuarded([&] { handled = FormMouseWheel(ol::vcl::shiftStateOf(wheel), delta, TPoint(at.x(), at.y())); });
  // Not taken: the control under the mouse scrolls as usual.
  return handled;
}

bool TMainEditor::previewKey(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType() || ol::vcl::isPassingKeyOn(this)) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != this) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  uint16_t vk = keyCodeOf(key);
  if (vk == 0) return false;
  // The page previews the keys of its own controls itself; the window hands
  // it the keys of the list and the toolbar.
  const bool inPage = isPageWidget(widget);
  if (event->type() == QEvent::KeyRelease) {
    // The system repeats presses only.
    if (!inPage && !key->isAutoRepeat())
      ol::vcl::runGuarded([&] { lvAnnotationsKeyUp(vk, ol::vcl::shiftStateOf(key)); });
  } else if (event->type() == QEvent::KeyPress) {
    const bool fromList = widget == lvAnnotations || lvAnnotations->isAncestorOf(widget);
    bool consumed = false;
    ol::vcl::runGuarded([&] { consumed = FormKeyDown(vk, ol::vcl::shiftStateOf(key), !inPage && !fromList); });
    if (consumed) return true;
    if (!inPage && !fromList && !key->text().isEmpty()) {
      QChar ch = key->key() == Qt::Key_Escape ? QChar(27) : key->text().at(0);
      ol::vcl::runGuarded([&] { FormKeyPress(ch); });
      if (ch.isNull()) return true;
    }
  } else {
    return false;
  }
  // Once previewed, the key goes to its control and up the parents unseen
  // by this preview (the parents would each run it again).
  ol::vcl::passKeyOn(this, watched, key);
  return true;
}
