/*
 * Lets the user choose how pages are encoded and scaled, and keeps the size controls in step with
 * each other. A preset writes both sides through applyPreset; a side changed by the user goes
 * through userChangedSide, which may adjust the other side and puts the list back to item 0. Both
 * write to controls whose handlers lead back here, so they work under a TSelfChange guard that
 * makes those handlers return at once. The stored settings are loaded under the same guard before
 * the last known sides are taken from the up-downs.
 */
#include "upload/uImagePropertiesForm.h"

#include "base/uVornikapOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QKeyEvent>
#include <algorithm>
#include <tuple>

namespace {

struct TSizePreset {
  const char* caption;
  int percent; // 0: a fixed size
  int width;
  int height;
};

// Item 0 of the size list changes nothing; 1 to 4 are percentages of the
// page, 5 to 16 fixed sizes.
constexpr TSizePreset kSizePresets[] = {
    {"Custom size (setup below)", 0, 0, 0},
    {"25%", 25, 0, 0},
    {"50%", 50, 0, 0},
    {"200%", 200, 0, 0},
    {"300%", 300, 0, 0},
    {"120 x 90", 0, 120, 90},
    {"160 x 120", 0, 160, 120},
    {"200 x 150", 0, 200, 150},
    {"320 x 240", 0, 320, 240},
    {"400 x 300", 0, 400, 300},
    {"640 x 480", 0, 640, 480},
    {"800 x 600", 0, 800, 600},
    {"1024 x 768", 0, 1024, 768},
    {"1200 x 900", 0, 1200, 900},
    {"1280 x 1024", 0, 1280, 1024},
    {"1600 x 1200", 0, 1600, 1200},
    {"2048 x 1536", 0, 2048, 1536},
};

constexpr int kMaxSide = 32767;

// An up-down with its edit box, as the form's design makes them.
TUpDown* makeSpin(QWidget* parent, const QString& name, TEdit* buddy, int min, int max, int position) {
  // The up-down sits against the right edge of its edit box and takes its height. The range is set
  // before the position because an up-down limits its position to the range in force: 1024 must
  // meet a maximum of 32767.
  auto* spin = makeControl<TUpDown>(parent, name, buddy->Left() + buddy->Width(), buddy->Top(), 17, buddy->Height());
  spin->SetThousands(false);
  spin->SetMin(min);
  spin->SetMax(max);
  spin->SetAssociate(buddy);
  spin->SetPosition(position);
  return spin;
}

// A guard that sets the shared flag for its scope and restores it after.
class TSelfChange {
public:
  // The former value is kept, not assumed to be false, because guards nest: setOriginalSize holds
  // one while applyPreset makes another, and the end of the inner one must leave the flag set for
  // the outer.
  TSelfChange() : bPrevious(TImagePropertiesForm::bSelfChange) { TImagePropertiesForm::bSelfChange = true; }
  ~TSelfChange() { TImagePropertiesForm::bSelfChange = bPrevious; }

private:
  bool bPrevious;
};

} // namespace

TImagePropertiesForm::TImagePropertiesForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("ImagePropertiesForm"));
  SetCaption(QStringLiteral("Setup image type and size"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(393, 217);

  Label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Specify image Type:"), 12, 8);
  cmbImageType = makeControl<TComboBox>(this, QStringLiteral("cmbImageType"), 12, 25, 369, 21);
  cmbImageType->SetStyle(csDropDownList);
  // The order of the items is what getImageType decodes, and it differs from the type codes: item
  // 1 is PNG with code 2, item 2 is JPEG with code 1.
  cmbImageType->SetItems({QStringLiteral("Autodetect by smallest size  (PNG or JPEG )"), QStringLiteral("PNG "),
                          QStringLiteral("JPEG"), QStringLiteral("GIF")});
  cmbImageType->SetItemIndex(0);
  cmbImageType->SetHint(QStringLiteral("An image Type the capture will be stored in at server"));
  cmbImageType->OnChange = [this](TObject*) { updateControls(); };

  lbl5 = makeLabel(this, QStringLiteral("lbl5"), QStringLiteral("Specify JPEG image Quality (1 - 100):"), 12, 58);
  edtJPEGQuality = makeControl<TEdit>(this, QStringLiteral("edtJPEGQuality"), 250, 55, 56, 21);
  spnJPEGImageQuality = makeSpin(this, QStringLiteral("spnJPEGImageQuality"), edtJPEGQuality, 1, 100, 80);

  grpResize = makeControl<TGroupBox>(this, QStringLiteral("grpResize"), 12, 80, 369, 98);
  // The check box sits on the group's frame, standing in for its caption.
  chkResizeImage = makeControl<TCheckBox>(grpResize, QStringLiteral("chkResizeImage"), 8, 0, 120, 17);
  chkResizeImage->SetCaption(QStringLiteral("Resize image"));
  chkResizeImage->setAutoFillBackground(true);
  chkResizeImage->OnClick = [this](TObject*) { updateControls(); };

  lbl1 = makeLabel(grpResize, QStringLiteral("lbl1"), QStringLiteral("Select size:"), 10, 27);
  cmbImageSize = makeControl<TComboBox>(grpResize, QStringLiteral("cmbImageSize"), 90, 24, 200, 21);
  cmbImageSize->SetStyle(csDropDownList);
  QStringList sizes;
  // The captions are added in table order, so an item's index is also its index in kSizePresets,
  // which applyPreset relies on.
  for (const TSizePreset& p : kSizePresets) sizes << QString::fromLatin1(p.caption);
  cmbImageSize->SetItems(sizes);
  cmbImageSize->setMaxVisibleItems(20);
  cmbImageSize->SetItemIndex(0);
  cmbImageSize->OnChange = [this](TObject* s) { cmbImageSizeChange(s); };

  lbl2 = makeLabel(grpResize, QStringLiteral("lbl2"), QStringLiteral("Width:"), 10, 54);
  edtWidth = makeControl<TEdit>(grpResize, QStringLiteral("edtWidth"), 90, 51, 70, 21);
  spnWidth = makeSpin(grpResize, QStringLiteral("spnWidth"), edtWidth, 1, kMaxSide, 1024);
  lbl3 = makeLabel(grpResize, QStringLiteral("lbl3"), QStringLiteral("x Height:"), 172, 54);
  edtHeight = makeControl<TEdit>(grpResize, QStringLiteral("edtHeight"), 236, 51, 70, 21);
  spnHeight = makeSpin(grpResize, QStringLiteral("spnHeight"), edtHeight, 1, kMaxSide, 768);
  chkAspectRatio = makeControl<TCheckBox>(grpResize, QStringLiteral("chkAspectRatio"), 90, 76, 200, 17);
  chkAspectRatio->SetCaption(QStringLiteral("Maintain aspect ratio"));
  chkAspectRatio->setChecked(true);

  // The size handlers are connected after the starting positions are in place, so building the
  // dialog does not count as a change by the user.
  spnWidth->OnClick = [this](TObject* s, TUDBtnType) { spnWidthChanging(s); };
  spnHeight->OnClick = [this](TObject* s, TUDBtnType) { spnWidthChanging(s); };
  edtWidth->OnChange = [this](TObject* s) { edtWidthChange(s); };
  edtHeight->OnChange = [this](TObject* s) { edtWidthChange(s); };

  std::tie(btnOk, btnCancel) = makeOkCancelButtons(this, QStringLiteral("btnOk"), 225, 184);

  OnShow = [this](TObject* s) { FormShow(s); };
  FormCreate();
}

TImagePropertiesForm::~TImagePropertiesForm() {
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
}

void TImagePropertiesForm::FormCreate() {
  {
    // Loading fills the controls, and without the guard their handlers would take the stored sides
    // for typed ones and put the size list back to item 0. The inner block ends the guard before
    // the last sides are read.
    TSelfChange guard;
    pFormOptions = std::make_unique<TRegistryOptions>(this, settingsRoot() + QStringLiteral("\\Uploader"));
    pFormOptions->load();
  }
  nLastWidth = spnWidth->Position();
  nLastHeight = spnHeight->Position();
  updateControls();
}

void TImagePropertiesForm::FormShow(TObject*) { setWindowIcon(smallDialogIcon()); }

void TImagePropertiesForm::FormDestroy() {
  // This runs from the destructor's body, while the controls are still alive to be saved. Any
  // result but mrOk drops what was changed.
  if (pFormOptions && ModalResult() == mrOk) pFormOptions->save();
  pFormOptions.reset();
}

void TImagePropertiesForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    SetModalResult(mrCancel);
    return;
  }
  TForm::keyPressEvent(event);
}

uint8_t TImagePropertiesForm::getImageType() const {
  switch (cmbImageType->ItemIndex()) {
  case 1: return itPNG;
  case 2: return itJPEG;
  case 3: return itGIF;
  default: return itAutodetect;
  }
}

void TImagePropertiesForm::updateControls() {
  const bool resize = chkResizeImage->Checked();
  for (TControl* c : std::initializer_list<TControl*>{lbl1, lbl2, lbl3, cmbImageSize, edtWidth, spnWidth, edtHeight,
                                                      spnHeight, chkAspectRatio})
    c->SetEnabled(resize);
  const uint8_t type = getImageType();
  // Autodetect may end in a JPEG, so the quality matters there as well as for a plain JPEG.
  const bool jpeg = type == itAutodetect || type == itJPEG;
  for (TControl* c : std::initializer_list<TControl*>{lbl5, edtJPEGQuality, spnJPEGImageQuality}) c->SetEnabled(jpeg);
}

void TImagePropertiesForm::setOriginalSize(int width, int height) {
  TSelfChange guard;
  szOriginal = TSize(width, height);
  applyPreset();
  updateControls();
}

void TImagePropertiesForm::cmbImageSizeChange(TObject*) { applyPreset(); }

void TImagePropertiesForm::applyPreset() {
  TSelfChange guard;
  const int item = cmbImageSize->ItemIndex();
  if (item >= 1 && item < static_cast<int>(std::size(kSizePresets))) {
    const TSizePreset& p = kSizePresets[item];
    // 64-bit products: a percentage of a large page cannot overflow before
    // it is limited to the up-downs' range.
    const auto side = [&](int original, int fixed) {
      // A fixed preset ignores the page. A percentage is rounded down and then limited: 25% of
      // 1000 gives 250, 25% of 3 gives 0 and is raised to 1, and 300% of 20000 gives 60000 and is
      // cut to 32767.
      if (p.percent == 0) return fixed;
      return static_cast<int>(std::clamp<int64_t>(int64_t{p.percent} * original / 100, 1, kMaxSide));
    };
    spnWidth->SetPosition(side(szOriginal.cx, p.width));
    spnHeight->SetPosition(side(szOriginal.cy, p.height));
  }
  nLastWidth = spnWidth->Position();
  nLastHeight = spnHeight->Position();
  // After a preset the exact preset size stays until the user asks for the
  // aspect ratio again.
  chkAspectRatio->SetChecked(false);
}

void TImagePropertiesForm::spnWidthChanging(TObject* sender) {
  if (bSelfChange) return;
  userChangedSide(sender == spnWidth);
}

void TImagePropertiesForm::edtWidthChange(TObject* sender) {
  if (bSelfChange) return;
  userChangedSide(sender == edtWidth);
}

void TImagePropertiesForm::userChangedSide(bool width) {
  TSelfChange guard;
  // Until setOriginalSize has given a real page size there is no ratio to keep, and the divisions
  // below would divide by zero.
  const bool keepRatio = chkAspectRatio->Checked() && szOriginal.cx > 0 && szOriginal.cy > 0;
  if (width) {
    // Both the up-down and its edit box report here, and the position is read from the up-down in
    // either case, so a second report of the same change finds nothing new and returns. With the
    // ratio kept and a page of 800 x 600, a width of 400 sets the height to 400 * 600 / 800 = 300.
    const int w = spnWidth->Position();
    if (w == nLastWidth) return;
    if (keepRatio)
      spnHeight->SetPosition(static_cast<int>(std::clamp<int64_t>(int64_t{w} * szOriginal.cy / szOriginal.cx, 1, kMaxSide)));
    cmbImageSize->SetItemIndex(0);
    nLastWidth = w;
  } else {
    const int h = spnHeight->Position();
    if (h == nLastHeight) return;
    if (keepRatio)
      spnWidth->SetPosition(static_cast<int>(std::clamp<int64_t>(int64_t{h} * szOriginal.cx / szOriginal.cy, 1, kMaxSide)));
    cmbImageSize->SetItemIndex(0);
    nLastHeight = h;
  }
}
