// The image type and size dialog: the type codes, the size presets applied
// to each page's size, the aspect ratio, the enabled states, and settings
// stored only after OK.
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/Shots.h"
#include "tests/upload/UploadFixture.h"
#include "upload/uImagePropertiesForm.h"

using namespace ol::test;

namespace {

using ImageProperties = UploadTest;

TEST_F(ImageProperties, TheTypeItemsMapToTheUploadsTypeCodes) {
  TImagePropertiesForm form(nullptr);
  // Indexed by the item's position in the list, so a reordered list fails here.
  const uint8_t codes[] = {itAutodetect, itPNG, itJPEG, itGIF};
  for (int item = 0; item < 4; ++item) {
    form.cmbImageType->SetItemIndex(item);
    EXPECT_EQ(form.getImageType(), codes[item]) << item;
  }
  EXPECT_EQ(form.cmbImageType->Items().at(0), QStringLiteral("Autodetect by smallest size  (PNG or JPEG )"));
  EXPECT_EQ(form.cmbImageType->Items().at(1), QStringLiteral("PNG "));
}

TEST_F(ImageProperties, PresetsApplyToEachPagesOwnSize) {
  struct Case {
    int item;
    TSize original;
    TSize expected;
  };
  // Items 1, 2 and 4 scale the page by a quarter, a half and three: 1001 x 701 gives 250 x 175
  // with the fractions dropped. Items 10 and 16 are fixed sizes whatever the page. Three times
  // 20000 x 30000 is held at 32767 on both sides, and a quarter of 2 comes out as 1, not 0.
  const Case cases[] = {
      {2, {1000, 700}, {500, 350}},  {4, {1000, 700}, {3000, 2100}}, {1, {1001, 701}, {250, 175}},
      {10, {1000, 700}, {640, 480}}, {16, {10, 10}, {2048, 1536}},   {4, {20000, 30000}, {32767, 32767}},
      {1, {2, 2}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TImagePropertiesForm form(nullptr);
    form.chkResizeImage->SetChecked(true);
    form.cmbImageSize->SetItemIndex(c.item);
    form.chkAspectRatio->SetChecked(true);
    // Called last, with the preset and the aspect box already set: this call has to apply the
    // preset, and the box found cleared below was cleared by it. A fixed 640 x 480 could not keep
    // a 1000 x 700 page's ratio, which would give 448.
    form.setOriginalSize(c.original.cx, c.original.cy);
    EXPECT_EQ(form.spnWidth->Position(), c.expected.cx);
    EXPECT_EQ(form.spnHeight->Position(), c.expected.cy);
    // After a preset the exact preset size stays.
    EXPECT_FALSE(form.chkAspectRatio->Checked());
  }
}

TEST_F(ImageProperties, TypingASideKeepsTheAspectRatioAndChoosesCustomSize) {
  TImagePropertiesForm form(nullptr);
  form.chkResizeImage->SetChecked(true);
  form.setOriginalSize(1600, 1200);
  form.cmbImageSize->SetItemIndex(5); // chosen before, dropped by typing
  form.chkAspectRatio->SetChecked(true);
  // 800 * 1200 / 1600 = 600; the height typed below goes the other way, 300 * 1600 / 1200 = 400.
  form.edtWidth->SetText(QStringLiteral("800"));
  EXPECT_EQ(form.spnHeight->Position(), 600);
  EXPECT_EQ(form.cmbImageSize->ItemIndex(), 0);
  form.edtHeight->SetText(QStringLiteral("300"));
  EXPECT_EQ(form.spnWidth->Position(), 400);
  // A step of the up-down counts as the user's change too.
  form.spnWidth->Click(btNext);
  // The step took the width from 400 to 401, and 401 * 1200 / 1600 is 300 in whole numbers.
  EXPECT_EQ(form.spnHeight->Position(), 401 * 1200 / 1600);
  // Without the aspect ratio the other side stays.
  form.chkAspectRatio->SetChecked(false);
  form.edtWidth->SetText(QStringLiteral("100"));
  EXPECT_EQ(form.spnHeight->Position(), 401 * 1200 / 1600);
}

TEST_F(ImageProperties, TheGuardKeepsTheDialogsOwnChangesFromCountingAsTheUsers) {
  TImagePropertiesForm form(nullptr);
  form.chkResizeImage->SetChecked(true);
  form.cmbImageSize->SetItemIndex(10);
  // Applying the preset writes both sides. Taken for typing, those writes would move the list to
  // item 0, as in the test above.
  form.setOriginalSize(1000, 500);
  // The preset's own sizes left the list on its item.
  EXPECT_EQ(form.cmbImageSize->ItemIndex(), 10);
  // The flag is static, shared by every dialog of this type: left set, it would affect later ones
  // too.
  EXPECT_FALSE(TImagePropertiesForm::bSelfChange);
}

TEST_F(ImageProperties, EnabledStatesFollowTheTypeAndTheResizeBox) {
  TImagePropertiesForm form(nullptr);
  for (int item = 0; item < 4; ++item) {
    form.cmbImageType->SetItemIndex(item);
    form.updateControls();
    // Autodetect can end in JPEG, so the quality controls stay enabled for item 0 as well as for
    // JPEG itself.
    const bool jpeg = item == 0 || item == 2;
    EXPECT_EQ(form.edtJPEGQuality->Enabled(), jpeg) << item;
    EXPECT_EQ(form.spnJPEGImageQuality->Enabled(), jpeg) << item;
    EXPECT_EQ(form.lbl5->Enabled(), jpeg) << item;
  }
  form.chkResizeImage->SetChecked(false);
  // The list names its element type because the controls are of different classes and a plain
  // braced list would not deduce one.
  for (TControl* c : std::initializer_list<TControl*>{form.cmbImageSize, form.edtWidth, form.spnHeight,
                                                      form.chkAspectRatio, form.lbl1})
    EXPECT_FALSE(c->Enabled());
  form.chkResizeImage->SetChecked(true);
  EXPECT_TRUE(form.cmbImageSize->Enabled());
}

TEST_F(ImageProperties, SettingsAreStoredOnlyAfterOk) {
  // Cancel goes first, while the defaults 0 and 80 are still in force; after the OK pass the
  // stored 3 and 55 would hide whether Cancel had written anything.
  for (int result : {mrCancel, mrOk}) {
    SCOPED_TRACE(result);
    {
      // The inner scope destroys this form before the next one is built, so the next can show only
      // what was stored.
      TImagePropertiesForm form(nullptr);
      ui().onModal(QStringLiteral("ImagePropertiesForm"), [&](QWidget* w) {
        auto* f = static_cast<TImagePropertiesForm*>(w);
        f->cmbImageType->SetItemIndex(3);
        f->spnJPEGImageQuality->SetPosition(55);
        return result;
      });
      form.ShowModal();
      // Cancel keeps the values for this dialog's life.
      EXPECT_EQ(form.cmbImageType->ItemIndex(), 3);
    }
    TImagePropertiesForm next(nullptr);
    EXPECT_EQ(next.cmbImageType->ItemIndex(), result == mrOk ? 3 : 0);
    EXPECT_EQ(next.spnJPEGImageQuality->Position(), result == mrOk ? 55 : 80);
  }
  // The OK pass has to leave an entry for all ten controls, including those the handler never
  // touched.
  for (const char* key : {"cmbImageType", "edtJPEGQuality", "spnJPEGImageQuality", "chkResizeImage", "cmbImageSize",
                          "edtWidth", "spnWidth", "edtHeight", "spnHeight", "chkAspectRatio"})
    EXPECT_NE(stored(QStringLiteral("\\Uploader"), QString::fromLatin1(key)), QStringLiteral("<absent>")) << key;
}

TEST_F(ImageProperties, TheImageButtonPassesTheFirstPagesSizeAndDoesNothingWithoutPages) {
  // Built before any page is added; the click must then show no dialog at all, so no modal handler
  // is set.
  auto empty = makeDialog();
  empty->btnSetupImageTypeClick(empty->btnSetupImageType);
  EXPECT_TRUE(ui().calls().empty());

  addPage(QStringLiteral("A"), 640, 400);
  auto form = makeDialog();
  form->pImageProperties->chkResizeImage->SetChecked(true);
  // Item 2 halves the page. The sizes are computed only if the click hands over the first page's
  // 640 x 400, giving 320 x 200.
  form->pImageProperties->cmbImageSize->SetItemIndex(2);
  ui().onModal(QStringLiteral("ImagePropertiesForm"), [](QWidget* w) {
    saveShot(w, QStringLiteral("image-properties"));
    EXPECT_EQ(clippedControls(w), QStringList());
    return mrCancel;
  });
  form->btnSetupImageTypeClick(form->btnSetupImageType);
  // Read after Cancel: the upload dialog keeps its properties form, and the values in it, between
  // openings.
  EXPECT_EQ(form->pImageProperties->spnWidth->Position(), 320);
  EXPECT_EQ(form->pImageProperties->spnHeight->Position(), 200);
}

} // namespace
