#include "editor/uMainEditor.h"

#include "editor/uEditor.h"

#include <algorithm>

extern "C" {
__attribute__((visibility("default"))) TMainEditor* _pMainEditor = nullptr;
}

TMainEditor::TMainEditor(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("MainEditor"));
  SetCaption(QStringLiteral("Editor"));
  resize(1024, 768);
}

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
