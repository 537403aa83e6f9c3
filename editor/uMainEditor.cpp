#include "editor/uMainEditor.h"

#include "editor/uEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Menus.h"
#include "core/uAssert.h"
#include "platform/vcl/Clipbrd.h"

#include <QCoreApplication>
#include <algorithm>

extern "C" {
__attribute__((visibility("default"))) TMainEditor* _pMainEditor = nullptr;
}

TMainEditor::TMainEditor(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("MainEditor"));
  SetCaption(QStringLiteral("Editor"));
  resize(1024, 768);
  createToolbar();
}

void TMainEditor::createToolbar() {
  MainToolbar = new TToolBar(this);
  MainToolbar->setObjectName(QStringLiteral("MainToolbar"));
  MainToolbar->SetShowCaptions(true);
  MainToolbar->SetButtonWidth(52);
  MainToolbar->SetButtonHeight(52);
  auto button = [this](TToolButton*& b, const char* name, const char* caption, TToolButtonStyle style) {
    b = new TToolButton(MainToolbar);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(QLatin1String(caption));
    b->SetStyle(style);
  };
  button(btnUpload, "btnUpload", "Upload", tbsButton);
  button(btnPublish, "btnPublish", "Save", tbsButton);
  button(btnCopy, "btnCopy", "Copy", tbsButton);
  button(btnMail, "btnMail", "Mail", tbsButton);
  button(btnExternalViewer, "btnExternalViewer", "Export", tbsButton);
  button(btnPrint, "btnPrint", "Print", tbsButton);
  button(tbtnUndo, "tbtnUndo", "Undo", tbsButton);
  button(tbtnRedo, "tbtnRedo", "Redo", tbsButton);
  button(btnPointer, "btnPointer", "Select", tbsCheck);
  button(btnWndSelector, "btnWndSelector", "Window", tbsCheck);
  button(btnTextShape, "btnTextShape", "Shape", tbsCheck);
  button(btnTextPen, "btnTextPen", "Drawing", tbsCheck);
  button(btnTextLine, "btnTextLine", "Pointer", tbsCheck);
  button(btnText, "btnText", "Text", tbsCheck);
  button(btnImage, "btnImage", "Image", tbsButton);
  button(btnRectHightlight, "btnRectHightlight", "Rect", tbsCheck);
  button(btnLine, "btnLine", "Line", tbsCheck);
  btnRectHightlight->hide();
  btnLine->hide();
  for (TToolButton* b : tools())
    b->SetGrouped(true);
  btnPointer->SetDown(true);
  btnPointer->OnClick = [this](TObject* s) { btnPointerClick(s); };
  btnWndSelector->OnClick = [this](TObject* s) { btnPointerClick(s); };
  tbtnUndo->OnClick = [this](TObject* s) { onUndoRedo(s); };
  tbtnRedo->OnClick = [this](TObject* s) { onUndoRedo(s); };
  tbtnUndo->SetEnabled(false);
  tbtnRedo->SetEnabled(false);
  pmShapes = new TPopupMenu(this);
  auto item = [this](TMenuItem*& m, const char* name, const char* caption) {
    m = new TMenuItem;
    m->SetName(QLatin1String(name));
    m->SetCaption(QLatin1String(caption));
    m->SetRadioItem(true);
    pmShapes->Items()->Add(m);
  };
  item(mnuRectangle, "mnuRectangle", "Rectangle");
  item(mnuEllipse, "mnuEllipse", "Ellipse");
  item(mnuPolygon, "mnuPolygon", "Polygon");
  mnuRectangle->SetChecked(true);
  mnuPolygon->SetVisible(false);
}

std::vector<TToolButton*> TMainEditor::tools() const {
  return {btnPointer, btnWndSelector, btnTextShape, btnTextPen, btnTextLine, btnText, btnRectHightlight, btnLine};
}

namespace {
// The private format: the annotation itself stays here; the clipboard holds
// a marker of it.
UINT privateClipboardFormat() {
  static const UINT format = RegisterClipboardFormat(QStringLiteral("Ordelune Clipboard Object"));
  return format;
}

// The marker of this process's last copy: its process id and the copy's
// serial. Another instance's marker never matches it, so this instance
// never pastes its own older annotation after another one copied.
QByteArray& lastClipboardMarker() {
  static QByteArray marker;
  return marker;
}

QByteArray nextClipboardMarker() {
  static uint64_t serial = 0;
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' + QByteArray::number(++serial);
}

// The clipboard holds this process's last marker.
bool clipboardHasOwnMarker() {
  return Clipboard()->HasFormat(privateClipboardFormat()) && !lastClipboardMarker().isEmpty() &&
         Clipboard()->GetData(privateClipboardFormat()) == lastClipboardMarker();
}
} // namespace

TMainEditor::~TMainEditor() {
  // The marker would offer an annotation nobody keeps any more (another
  // instance's stays).
  if (pClipboardShape && clipboardHasOwnMarker()) Clipboard()->Clear();
  pClipboardShape.reset();
  pCurrentEditForm = nullptr;
  for (TEditForm* page : vectEditForms)
    delete page;
  vectEditForms.clear();
}

void TMainEditor::addEditForm(TEditForm* page, const QString& name) {
  if (!page) return;
  vectEditForms.push_back(page);
  vCaptureNames << name;
}

void TMainEditor::activateEditForm(TEditForm* page, bool) {
  if (std::find(vectEditForms.begin(), vectEditForms.end(), page) != vectEditForms.end()) pCurrentEditForm = page;
}

TEditForm* TMainEditor::getCurrentEditForm() const { return pCurrentEditForm; }

void TMainEditor::deleteCurrentEditForm() {
  const auto it = std::find(vectEditForms.begin(), vectEditForms.end(), pCurrentEditForm);
  if (!pCurrentEditForm || it == vectEditForms.end()) return;
  const auto index = it - vectEditForms.begin();
  vectEditForms.erase(it);
  if (index < vCaptureNames.size()) vCaptureNames.removeAt(index);
  delete pCurrentEditForm;
  pCurrentEditForm = nullptr;
}

void TMainEditor::applySettings() {}

QString TMainEditor::getEditFormName(TEditForm* page) const {
  const auto it = std::find(vectEditForms.begin(), vectEditForms.end(), page);
  if (it == vectEditForms.end()) return {};
  return vCaptureNames.value(static_cast<int>(it - vectEditForms.begin()));
}

void TMainEditor::setCaptureName(int index, const QString& name) {
  if (index < 0 || index >= vCaptureNames.size()) return;
  for (int k = 0;; ++k) {
    const QString candidate = k == 0 ? name : QStringLiteral("%1_%2").arg(name).arg(k);
    bool taken = false;
    for (int j = 0; j < vCaptureNames.size() && !taken; ++j)
      taken = j != index && vCaptureNames[j] == candidate;
    if (!taken) {
      vCaptureNames[index] = candidate;
      return;
    }
  }
}

void TMainEditor::saveAllAs(TEditForm*) {}

void TMainEditor::btnCopyClick(TObject*) {}

void TMainEditor::btnPointerClick(TObject* Sender) {
  if (auto* b = qobject_cast<TToolButton*>(Sender)) selectToolButton(b);
  if (TEditForm* page = getCurrentEditForm()) page->resetEditingState();
}

void TMainEditor::selectToolButton(TToolButton* button) {
  if (!button) return;
  for (TToolButton* b : tools())
    if (b != button) b->SetDown(false);
  button->SetDown(true);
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


bool TMainEditor::canPaste() {
  TClipboard* clipboard = Clipboard();
  return (pClipboardShape && clipboardHasOwnMarker()) || clipboard->HasFormat(CF_TEXT) ||
         clipboard->HasFormat(CF_BITMAP);
}

std::unique_ptr<TQKShape> TMainEditor::getClipboardShape(TAnnotationPage* page) {
  if (!pClipboardShape || !clipboardHasOwnMarker()) return nullptr;
  // A fresh copy each time, for the page that pastes it.
  return pClipboardShape->clone(page);
}

void TMainEditor::copyShapeToClipboard(TQKShape* pShape) {
  OL_ASSERT(pShape != NULL, "uMainEditor");
  pClipboardShape.reset();
  lastClipboardMarker() = nextClipboardMarker();
  Clipboard()->SetData(privateClipboardFormat(), lastClipboardMarker());
  pClipboardShape = pShape->clone();
}

bool TMainEditor::showImageSettings(TBitmap*, uint32_t, const QString&) { return true; }

void TMainEditor::setupToolbar() {}

void TMainEditor::btnLoadProjectClick(TObject*) {}
