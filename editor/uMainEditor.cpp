#include "editor/uMainEditor.h"

#include "editor/uEditor.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Menus.h"

#include <algorithm>

extern "C" {
__attribute__((visibility("default"))) TMainEditor* _pMainEditor = nullptr;
}

TMainEditor::TMainEditor(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("MainEditor"));
  SetCaption(QStringLiteral("Editor"));
  resize(1024, 768);

  auto button = [this](const char* name, int group) {
    auto* b = new TSpeedButton(this);
    b->SetName(QString::fromLatin1(name));
    b->SetGroupIndex(group);
    b->Hide();
    return b;
  };
  btnPointer = button("btnPointer", 1);
  btnWndSelector = button("btnWndSelector", 1);
  btnTextPen = button("btnTextPen", 1);
  btnPointer->SetDown(true);
  for (TSpeedButton* tool : {btnPointer, btnWndSelector, btnTextPen})
    tool->OnClick = [this](TObject* sender) { btnPointerClick(sender); };
  btnPublish = button("btnPublish", 0);
  btnCopy = button("btnCopy", 0);
  btnMail = button("btnMail", 0);
  btnExternalViewer = button("btnExternalViewer", 0);
  for (TSpeedButton* output : {btnPublish, btnCopy, btnMail, btnExternalViewer})
    output->OnClick = [this](TObject* sender) { btnCopyClick(sender); };

  pmShapes = new TPopupMenu(this);
  auto item = [this](const char* name, const char* caption) {
    auto* i = new TMenuItem;
    i->setObjectName(QString::fromLatin1(name));
    i->SetCaption(QString::fromLatin1(caption));
    pmShapes->Items()->Add(i);
    return i;
  };
  mnuRectangle = item("mnuRectangle", "Rectangle");
  mnuEllipse = item("mnuEllipse", "Ellipse");
  mnuPolygon = item("mnuPolygon", "Polygon");
  mnuPolygon->SetVisible(false);
  mnuRectangle->SetChecked(true);
}

void TMainEditor::btnPointerClick(TObject* sender) {
  selectToolButton(sender);
  if (TEditForm* page = getCurrentEditForm()) page->resetEditingState();
}

void TMainEditor::selectToolButton(TObject* button) {
  for (TSpeedButton* tool : {btnPointer, btnWndSelector, btnTextPen})
    if (tool == button) tool->SetDown(true);
}

void TMainEditor::btnCopyClick(TObject*) {}

TMainEditor::~TMainEditor() {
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

void TMainEditor::setupToolbar() {}

void TMainEditor::btnLoadProjectClick(TObject*) {}
