/*
 * Creates and deletes the numbered notes of one editor page, with vEdits as the record of which
 * numbers are taken.
 */
#include "annotation/uAnnotation.h"

#include "annotation/uAnnotationCtrl.h"
#include "core/uAssert.h"

#include <algorithm>
#include <set>

namespace {
constexpr const char* kUnit = "uAnnotation";
}

TAnnotationsForm::TAnnotationsForm(TEditForm* owner) : TForm(nullptr), pEditForm(owner), Panel(new QWidget(this)) {
  setObjectName(QStringLiteral("AnnotationsForm"));
  SetCaption(QStringLiteral("Edit / Reorder annotations"));
}

TAnnotationsForm::~TAnnotationsForm() = default;

TAnnotationCtrl* TAnnotationsForm::addEdit() {
  std::set<int> used;
  for (TAnnotationCtrl* e : vEdits)
    used.insert(e->nId);
  // Gaps are filled first: with notes 1, 2 and 4, the new one gets 3.
  int n = 1;
  while (n < 999 && used.count(n))
    ++n;
  auto* pAC = new TAnnotationCtrl(Panel, 0, this);
  // Replaces the placeholder 0 and writes the visible prefix.
  pAC->setNumber(n);
  vEdits.push_back(pAC);
  return pAC;
}

void TAnnotationsForm::removeEdit(TAnnotationCtrl* pAC) {
  // clang-format off
  OL_ASSERT(pAC!=NULL, kUnit);
  // clang-format on
  vEdits.erase(std::remove(vEdits.begin(), vEdits.end(), pAC), vEdits.end());
  // Already out of vEdits, which must not keep a dangling pointer; the other notes keep their
  // numbers.
  delete pAC;
}

void TAnnotationsForm::refreshEdits() {}
