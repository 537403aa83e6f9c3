// The VCL controls: class names, event rules, own flags, the modal loop,
// and the behaviour of the controls the settings store persists.
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystem.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Counts how often a handler ran.
struct Counter {
  // Grows by one with each call of the handler and is never reset, so the tests compare running
  // totals.
  int count = 0;
  // The sender of the latest call; null until the handler has run.
  TObject* sender = nullptr;
  // The returned function points at this Counter and does not copy it, so the Counter must stay
  // alive and in place for as long as the event can fire.
  TNotifyEvent handler() {
    return [this](TObject* s) {
      ++count;
      sender = s;
    };
  }
};

// Runs modal loops for real (with the real seam) for the test's duration.
class RealModalLoops {
public:
  // The destructor puts the scripted seam back even when a failed ASSERT leaves the test early. It
  // does not remember which seam was installed before, but sets the scripted one in any case.
  RealModalLoops() { ol::ui::installSeam(&ol::ui::realSeam()); }
  ~RealModalLoops() { ol::ui::installSeam(&ol::test::ui()); }
};

} // namespace

TEST(VclControls, CarryTheirExactVclClassNames) {
  TForm form;
  // The form is the parent of the other objects and deletes them at the end. The names are
  // compared as Qt's meta-object reports them, so a class that lacks its own Q_OBJECT would show
  // its base's name.
  const std::pair<QObject*, const char*> cases[] = {
      {&form, "TForm"},
      {new TButton(&form), "TButton"},
      {new TSpeedButton(&form), "TSpeedButton"},
      {new TCheckBox(&form), "TCheckBox"},
      {new TRadioButton(&form), "TRadioButton"},
      {new TComboBox(&form), "TComboBox"},
      {new TEdit(&form), "TEdit"},
      {new TMemo(&form), "TMemo"},
      {new TLabel(&form), "TLabel"},
      {new TPanel(&form), "TPanel"},
      {new TUpDown(&form), "TUpDown"},
      {new THotKey(&form), "THotKey"},
      {new TColorBox(&form), "TColorBox"},
      {new TListView(&form), "TListView"},
      {new TTimer(&form), "TTimer"},
      {new TImage(&form), "TImage"},
      {new TBevel(&form), "TBevel"},
      {new TProgressBar(&form), "TProgressBar"},
  };
  for (const auto& [object, name] : cases) {
    EXPECT_STREQ(object->metaObject()->className(), name);
    // Only widgets have a control side to look up. The ASSERT stops the test before a null control
    // is used in the next step.
    if (auto* w = qobject_cast<QWidget*>(object)) {
      TControl* control = asControl(w);
      ASSERT_NE(control, nullptr) << name;
      // A name set on the control must arrive as the widget's objectName, which is how lookups by
      // name find it. The button, for one, becomes "ctlTButton".
      control->SetName(QStringLiteral("ctl%1").arg(QString::fromLatin1(name)));
      EXPECT_EQ(w->objectName(), control->Name());
    }
  }
}

TEST(VclControls, SettingCheckedFiresOnClickOnlyOnChange) {
  TForm form;
  auto* check = new TCheckBox(&form);
  check->SetCaption(QStringLiteral("Check"));
  Counter clicks;
  check->OnClick = clicks.handler();
  check->SetChecked(true);
  // Setting the value it already has is no change, so the count stays at 1; clearing it afterwards
  // is one, and brings the count to 2.
  check->SetChecked(true);
  EXPECT_EQ(clicks.count, 1);
  EXPECT_EQ(clicks.sender, check);
  check->SetChecked(false);
  EXPECT_EQ(clicks.count, 2);
  form.show();
  // The form has to be shown for a simulated user click. The point lies near the left edge, where
  // the box is drawn.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_EQ(clicks.count, 3) << "a user click";
  EXPECT_TRUE(check->Checked());

  auto* a = new TRadioButton(&form);
  auto* b = new TRadioButton(&form);
  a->SetCaption(QStringLiteral("A"));
  Counter aClicks, bClicks;
  a->OnClick = aClicks.handler();
  b->OnClick = bClicks.handler();
  // Radio buttons differ from the check box above: OnClick fires for the button that is turned on,
  // and neither for the sibling this turns off nor for one unchecked in code.
  a->SetChecked(true);
  EXPECT_EQ(aClicks.count, 1);
  b->SetChecked(true);
  EXPECT_EQ(bClicks.count, 1);
  EXPECT_FALSE(a->Checked()) << "siblings exclude each other";
  EXPECT_EQ(aClicks.count, 1) << "the sibling turned off gets no event";
  b->SetChecked(false);
  EXPECT_FALSE(b->Checked());
  EXPECT_EQ(bClicks.count, 1) << "unchecking fires nothing";
  // The first click turns a on and raises its count from 1 to 2. The second finds it on already
  // and fires nothing.
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(8, 8));
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_EQ(aClicks.count, 2) << "a click on the checked button changes nothing";
}

TEST(VclControls, AWrappedCheckBoxShowsEveryLineAndTakesClicksOnAllOfThem) {
  TForm form;
  auto* check = new TCheckBox(&form);
  check->SetCaption(QStringLiteral("A caption of several words that does not fit on one line"));
  check->SetBounds(0, 0, 120, 17);
  const int oneLine = check->heightForWidth(120);
  check->SetWordWrap(true);
  const int wrapped = check->heightForWidth(120);
  EXPECT_GE(wrapped, 3 * QFontMetrics(check->font()).height()) << "three lines at least";
  EXPECT_GT(wrapped, oneLine);
  EXPECT_LT(check->heightForWidth(1000), wrapped) << "fewer lines when wider";
  // The box was 17 pixels high. Without the new height its last line, and the click aimed at it,
  // would lie outside the widget.
  check->SetHeight(wrapped);
  Counter clicks;
  check->OnClick = clicks.handler();
  form.show();
  // Ten pixels from the right edge and two above the bottom: far from the box itself, so only a
  // click area that covers the whole wrapped text takes it.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(110, wrapped - 2));
  EXPECT_EQ(clicks.count, 1) << "a click on the last line";
  EXPECT_TRUE(check->Checked());
  // The text shows on every line: dark pixels in the top and the bottom
  // third right of the box.
  const QImage shot = check->grab().toImage();
  // Counts the dark pixels between two heights. It starts at x 30 to leave out the check box's own
  // square, whose outline and mark could pass for text.
  const auto inks = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 30; x < shot.width(); ++x)
        n += qGray(shot.pixel(x, y)) < 128;
    return n;
  };
  EXPECT_GT(inks(0, wrapped / 3), 10);
  EXPECT_GT(inks(2 * wrapped / 3, wrapped), 10);
}

TEST(VclControls, TextAndItemIndexFollowTheirEventRules) {
  TForm form;
  auto* edit = new TEdit(&form);
  Counter changes;
  edit->OnChange = changes.handler();
  edit->SetText(QStringLiteral("abc"));
  // An edit box fires OnChange for text set in code as well, but not when the text is the same.
  // Two typed characters then bring the count from 1 to 3.
  edit->SetText(QStringLiteral("abc"));
  EXPECT_EQ(changes.count, 1);
  form.show();
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("de"));
  EXPECT_EQ(changes.count, 3);
  EXPECT_EQ(edit->Text(), QStringLiteral("abcde"));

  auto* memo = new TMemo(&form);
  Counter memoChanges;
  memo->OnChange = memoChanges.handler();
  // A lone CR, a lone LF and a CRLF pair each come back as CRLF. New text is compared in that
  // form, so setting the converted text again is no change and fires nothing.
  memo->SetText(QStringLiteral("one\rtwo\nthree\r\n"));
  EXPECT_EQ(memo->Text(), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
  EXPECT_EQ(memoChanges.count, 1);
  memo->SetText(QStringLiteral("one\r\ntwo\r\nthree\r\n"));
  EXPECT_EQ(memoChanges.count, 1);

  auto* combo = new TComboBox(&form);
  combo->SetStyle(csDropDownList);
  combo->SetItems({QStringLiteral("Ask"), QStringLiteral("Exit"), QStringLiteral("Don't Exit")});
  Counter comboChanges;
  combo->OnChange = comboChanges.handler();
  combo->SetItemIndex(2);
  EXPECT_EQ(combo->Text(), QStringLiteral("Don't Exit"));
  combo->SetItemIndex(-1);
  EXPECT_EQ(combo->Text(), QString());
  // Index 7 in a list of three selects nothing, like -1. It is not clamped to the last item.
  combo->SetItemIndex(7);
  EXPECT_EQ(combo->ItemIndex(), -1);
  // The text is matched without regard to case, so "exit" selects "Exit" at index 1. The Down key
  // below starts from there and reaches 2.
  combo->SetText(QStringLiteral("exit"));
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(comboChanges.count, 0) << "nothing set in code fires";
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(comboChanges.count, 1) << "the user's choice fires";

  auto* styles = new TComboBox(&form);
  // This box keeps its default style, which has an edit part, so its text need not be one of its
  // items.
  styles->SetText(QStringLiteral("Set style..."));
  styles->SetItems({QStringLiteral("A"), QStringLiteral("B")});
  EXPECT_EQ(styles->Text(), QStringLiteral("Set style...")) << "new items keep the text";
  EXPECT_EQ(styles->IndexOfItem(QStringLiteral("b")), 1);

  // Typing into the edit part and pressing Enter adds no item.
  Counter styleChanges;
  styles->OnChange = styleChanges.handler();
  // Emptied in code, which fires nothing, so that the typed text stands alone. The three changes
  // counted below are the letters of "New"; Enter adds none.
  styles->SetText(QString());
  styles->setFocus();
  QTest::keyClicks(styles->lineEdit(), QStringLiteral("New"));
  QTest::keyClick(styles->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(styles->Items(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  EXPECT_EQ(styles->ItemIndex(), -1);
  EXPECT_EQ(styles->Text(), QStringLiteral("New"));
  EXPECT_EQ(styleChanges.count, 3) << "one a typed character";
}

TEST(VclControls, EnabledAndVisibleAreTheControlsOwnFlags) {
  TForm form;
  auto* panel = new TPanel(&form);
  auto* button = new TButton(panel);
  panel->SetEnabled(false);
  // Enabled reports the flag set on the button itself, while Qt's isEnabled also takes in the
  // parent. With the panel off the two differ.
  EXPECT_TRUE(button->Enabled());
  EXPECT_FALSE(button->isEnabled());
  // Turned off while the panel is off too. Enabling the panel must not bring the button back,
  // since its own flag still says no.
  button->SetEnabled(false);
  panel->SetEnabled(true);
  EXPECT_FALSE(button->Enabled());
  EXPECT_TRUE(button->Visible()) << "a hidden form hides, but does not unset, its controls";
  EXPECT_FALSE(form.Visible());
  button->SetHint(QStringLiteral("Hint text"));
  button->Tag = 3;
  EXPECT_EQ(button->Hint(), QStringLiteral("Hint text"));
  EXPECT_EQ(asControl(button)->Tag, 3);
}

TEST(VclControls, AButtonWithAModalResultEndsTheRealModalLoop) {
  // Has to be in place before the first ShowModal; with the scripted seam no real loop would run
  // and the queued clicks would have nothing to end.
  RealModalLoops real;
  TForm form;
  auto* ok = new TButton(&form);
  ok->SetModalResult(mrOk);
  auto* cancel = new TButton(&form);
  cancel->SetModalResult(mrCancel);
  cancel->SetCancel(true);
  Counter okClicks;
  ok->OnClick = okClicks.handler();
  // A guard: should a click go astray, the loop still ends.
  QTimer guard;
  guard.setSingleShot(true);
  // 99 is none of the results expected below, so a loop ended by the guard fails its check and
  // does not hang the test.
  QObject::connect(&guard, &QTimer::timeout, &form, [&] { form.SetModalResult(99); });

  // Started once for all the loops that follow, which therefore share ten seconds.
  guard.start(10000);
  // ShowModal blocks until the form ends, so the input is queued beforehand. A zero timer fires
  // once the loop handles events, when the form is already up.
  QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(okClicks.count, 1);
  EXPECT_FALSE(form.isVisible());

  QTimer::singleShot(0, &form, [&form] { QTest::keyClick(&form, Qt::Key_Escape); });
  EXPECT_EQ(form.ShowModal(), mrCancel) << "Escape clicks the cancel button";

  QTimer::singleShot(0, &form, [&form] { form.close(); });
  EXPECT_EQ(form.ShowModal(), mrCancel) << "the close box";

  // With the focus in an edit box, Enter goes to the default button. With the focus on a button,
  // as in the run after it, that button wins over the default one.
  ok->SetDefault(true);
  auto* edit = new TEdit(&form);
  QTimer::singleShot(0, edit, [edit] {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(form.ShowModal(), mrOk) << "Enter clicks the default button";
  QTimer::singleShot(0, cancel, [cancel] {
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
  });
  EXPECT_EQ(form.ShowModal(), mrCancel) << "Enter clicks the focused button";
  guard.stop();
  // One click by mouse and one by Enter from the edit box. The run in which Enter pressed the
  // focused cancel button adds none.
  EXPECT_EQ(okClicks.count, 2);

  form.Show();
  // A form that is already visible cannot start a modal run; ShowModal throws.
  EXPECT_THROW(form.ShowModal(), Exception);
}

TEST(VclControls, ModalFormsGoThroughTheSeam) {
  TForm form;
  form.setObjectName(QStringLiteral("frmAsk"));
  form.SetCaption(QStringLiteral("Ask"));
  // The answer is registered under the class name although the form has an object name of its own,
  // so a script can match either a kind of form or a single one.
  ol::test::ui().onModal(QStringLiteral("TForm"), [](QWidget* w) {
    auto* f = qobject_cast<TForm*>(w);
    f->SetModalResult(mrYes);
    return f->ModalResult();
  });
  EXPECT_EQ(form.ShowModal(), mrYes);
  // Expects the log to hold this run alone. The ASSERT guards the indexing in the next check.
  ASSERT_EQ(ol::test::ui().calls().size(), 1u);
  EXPECT_EQ(ol::test::ui().calls()[0].caption, QStringLiteral("Ask"));
}

TEST(VclControls, AnExceptionFromAUserEventGoesToTheApplicationHandler) {
  QString seen;
  // Application is global and the lambda refers to a local string, so the handler must be cleared
  // before the test ends; a later exception would otherwise write to a string that is gone.
  Application->OnException = [&](const QString& message) { seen = message; };
  TForm form;
  auto* button = new TButton(&form);
  button->OnClick = [](TObject*) { throw Exception(QStringLiteral("from the handler")); };
  form.show();
  // An exception must not travel through Qt's event delivery, so one thrown during a real mouse
  // click is caught on the way and its message handed to OnException. Click called directly has no
  // such layer and throws to its caller.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(seen, QStringLiteral("from the handler"));
  EXPECT_THROW(button->Click(), Exception) << "a click in code lets the caller see it";
  Application->OnException = nullptr;
}

TEST(VclControls, UpDownKeepsItsEditBoxInStep) {
  TForm form;
  auto* edit = new TEdit(&form);
  edit->SetBounds(10, 10, 100, 21);
  auto* spin = new TUpDown(&form);
  spin->SetMin(-5);
  spin->SetMax(2000);
  Counter editChanges;
  edit->OnChange = editChanges.handler();
  // The box and its arrows share the 100 pixels the box had, with the arrows set against its new
  // right edge. The text follows the position from here on: two changes are counted over this call
  // and the next SetPosition.
  spin->SetAssociate(edit);
  EXPECT_EQ(edit->Width() + spin->Width(), 100) << "the box makes room for the arrows";
  EXPECT_EQ(spin->Left(), 10 + edit->Width());
  spin->SetPosition(1234);
  EXPECT_EQ(edit->Text(), QStringLiteral("1,234"));
  EXPECT_EQ(editChanges.count, 2);
  spin->SetThousands(false);
  EXPECT_EQ(edit->Text(), QStringLiteral("1234"));
  spin->SetPosition(5000);
  EXPECT_EQ(spin->Position(), 2000) << "clamped to Max";
  edit->SetText(QStringLiteral("17"));
  EXPECT_EQ(spin->Position(), 17) << "typed text is read back";
  edit->SetText(QStringLiteral("abc"));
  EXPECT_EQ(spin->Position(), 17) << "no number: the position stays";
  // Typed text is treated unlike SetPosition: 99999 is above Max and is ignored, while 5000 set in
  // code was clamped to 2000.
  edit->SetText(QStringLiteral("99999"));
  EXPECT_EQ(spin->Position(), 17) << "out of range: the position stays";
  int clicks = 0;
  spin->OnClick = [&](TObject*, TUDBtnType) { ++clicks; };
  spin->SetPosition(1999);
  // The first click goes from 1999 to 2000. The second has no room left and the position stays,
  // yet OnClick runs for both.
  spin->Click(btNext);
  spin->Click(btNext);
  EXPECT_EQ(spin->Position(), 2000);
  EXPECT_EQ(clicks, 2);
  spin->SetPosition(-5);
  spin->Click(btPrev);
  EXPECT_EQ(spin->Position(), -5);
  // The value does not fit in 16 bits. Cut down to that size it would wrap to 25536 and end up at
  // Max, so it has to be clamped at full width to give -5.
  spin->SetPosition(-40000);
  EXPECT_EQ(spin->Position(), -5);
}

TEST(VclControls, HotKeyInputTakesKeysByItsRules) {
  TForm form;
  auto* hot = new THotKey(&form);
  Counter changes;
  hot->OnChange = changes.handler();
  // Setting in code stores the key as it is, even without a modifier; the rules that replace
  // modifiers act on keys pressed by the user and on Apply.
  hot->SetHotKey(ShortCut(VK_SNAPSHOT, 0));
  EXPECT_EQ(hot->HotKey(), 0x2C);
  EXPECT_EQ(hot->text(), QStringLiteral("Print Screen"));
  EXPECT_EQ(changes.count, 0) << "setting fires nothing";
  form.show();
  hot->setFocus();
  QTest::keyClick(hot, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  // The low byte 0x41 is the key A. Shift adds 0x2000 and Ctrl 0x4000, together 0x6041.
  EXPECT_EQ(hot->HotKey(), 0x6041);
  EXPECT_EQ(hot->text(), QStringLiteral("Ctrl + Shift + A"));
  EXPECT_EQ(changes.count, 1);
  QTest::keyClick(hot, Qt::Key_F5); // no modifier is refused: Alt takes its place
  EXPECT_EQ(hot->HotKey(), ShortCut(VK_F1 + 4, scAlt));
  // Backspace alone clears the value and is not itself taken as a hot key. It counts as the third
  // change, after Ctrl + Shift + A and F5.
  QTest::keyClick(hot, Qt::Key_Backspace);
  EXPECT_EQ(hot->HotKey(), 0);
  EXPECT_EQ(hot->text(), QStringLiteral("None"));
  EXPECT_EQ(changes.count, 3);

  // Now only Shift by itself is refused, and Ctrl takes its place. The replacement drops the
  // Shift: the second Apply gives Ctrl alone. Shift with Alt is another combination and passes
  // unchanged.
  hot->SetInvalidKeys(hcShift);
  hot->SetModifiers(scCtrl);
  EXPECT_EQ(hot->Apply(VK_SNAPSHOT, 0), 0x2C) << "a key alone is allowed now";
  EXPECT_EQ(hot->Apply(VK_SNAPSHOT, scShift), ShortCut(VK_SNAPSHOT, scCtrl));
  EXPECT_EQ(hot->Apply('1', scShift | scAlt), ShortCut('1', scShift | scAlt));
  // With Shift held Qt reports the symbol, here the exclamation mark, and not the digit. It has to
  // be mapped back to the key 1 for the hot key to match.
  QTest::keyClick(hot, Qt::Key_Exclam, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(hot->HotKey(), ShortCut('1', scShift | scAlt)) << "the shifted symbol is its key";
}

TEST(VclControls, ListViewKeepsItsCellsAndSelection) {
  TListView view;
  view.AddColumn(QStringLiteral("Name"), 80);
  EXPECT_EQ(view.ColumnCount(), 1);
  TListItem* item = view.AddItem();
  item->SetCaption(QStringLiteral("first"));
  item->SetSubItems({QStringLiteral("a"), QStringLiteral("b")});
  EXPECT_EQ(item->SubItems().size(), 2) << "sub-items past the columns are kept";
  // Column 0 shows the caption, so sub-item n belongs in column n + 1. The kept "b", sub-item 1,
  // appears in column 2 once that column exists.
  view.AddColumn(QStringLiteral("Value"), 80);
  view.AddColumn(QStringLiteral("More"), 80);
  EXPECT_EQ(item->text(2), QStringLiteral("b"));
  // A shorter list has to blank the cells it no longer fills, or column 2 would go on showing the
  // old "b".
  item->SetSubItems({QStringLiteral("c")});
  EXPECT_EQ(item->text(1), QStringLiteral("c"));
  EXPECT_EQ(item->text(2), QString()) << "a sub-item that went is not shown";
  EXPECT_EQ(view.ItemIndex(), -1);
  view.AddItem()->SetCaption(QStringLiteral("second"));
  view.SetItemIndex(1);
  EXPECT_EQ(view.ItemIndex(), 1);
  EXPECT_EQ(view.Selected()->Caption(), QStringLiteral("second"));
  EXPECT_EQ(view.Item(1)->Index(), 1);
  view.ClearItems();
  EXPECT_EQ(view.ItemCount(), 0);
}

TEST(VclControls, AnIconListRemakesOnlyTheIconsWhosePicturesChanged) {
  TImageList images;
  images.SetSize(8, 6);
  auto picture = [](QRgb colour) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  };
  images.AddImage(picture(qRgb(255, 0, 0)));
  images.AddImage(picture(qRgb(0, 0, 255)));
  TIconListView view;
  view.SetLargeImages(&images);
  for (int i = 0; i < 2; ++i) {
    view.AddItem(QStringLiteral("page %1").arg(i));
    view.SetItemImageIndex(i, i);
  }
  auto icon = [&view](int i) { return view.item(i)->icon(); };
  // Reads a pixel near the middle of the 8 by 6 picture. The alpha bits are forced on because qRgb
  // gives opaque values, and the comparison covers all 32 bits.
  auto shownColour = [&](int i) { return icon(i).pixmap(8, 6).toImage().pixel(4, 3) | 0xFF000000u; };
  // An icon's cacheKey stays the same for as long as its contents do, so an equal key afterwards
  // shows that the icon was kept and not made anew from the same picture.
  const qint64 red = icon(0).cacheKey(), blue = icon(1).cacheKey();
  view.RefreshImages();
  EXPECT_EQ(icon(0).cacheKey(), red) << "an unchanged picture keeps its icon";
  EXPECT_EQ(icon(1).cacheKey(), blue);
  TBitmap green;
  green.AssignImage(picture(qRgb(0, 255, 0)));
  // Only picture 1 changes, so the next refresh must give item 1 a new icon and leave item 0 its
  // old one.
  ASSERT_TRUE(images.Replace(1, &green, nullptr));
  view.RefreshImages();
  EXPECT_EQ(icon(0).cacheKey(), red);
  EXPECT_NE(icon(1).cacheKey(), blue);
  EXPECT_EQ(shownColour(1), qRgb(0, 255, 0));
  // An item pointed at another picture shows that one.
  view.SetItemImageIndex(0, 1);
  EXPECT_EQ(shownColour(0), qRgb(0, 255, 0));
  // Index -1 means no picture, so the item loses its icon.
  view.SetItemImageIndex(0, -1);
  EXPECT_TRUE(icon(0).isNull());
}

TEST(VclControls, ColorBoxSelectsListedAndCustomColours) {
  TColorBox box;
  box.SetSelected(clRed);
  EXPECT_EQ(box.Selected(), clRed);
  EXPECT_EQ(box.itemText(box.ItemIndex()), QStringLiteral("Red"));
  const int listed = box.ColorCount();
  // A colour outside the list gets an entry of its own at index 0, which makes the list one
  // longer. The next such colour takes over that entry, so the count does not grow again.
  box.SetSelected(0x123456);
  EXPECT_EQ(box.Selected(), 0x123456);
  EXPECT_EQ(box.ItemIndex(), 0);
  EXPECT_EQ(box.ColorCount(), listed + 1);
  box.SetSelected(0x654321);
  EXPECT_EQ(box.ColorCount(), listed + 1) << "one custom entry";
  // This value is in the list, so it is found there under its name and does not become the custom
  // entry.
  box.SetSelected(0xC0DCC0);
  EXPECT_EQ(box.itemText(box.ItemIndex()), QStringLiteral("Money Green"));
}

TEST(VclControls, SpeedButtonsOfAGroupExcludeEachOther) {
  TForm form;
  auto* a = new TSpeedButton(&form);
  auto* b = new TSpeedButton(&form);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  Counter clicks;
  b->OnClick = clicks.handler();
  a->SetDown(true);
  b->Click();
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  // Clicking the button that is down leaves it down, but OnClick still runs. That is why three
  // clicks are counted although only two of them changed anything.
  b->Click();
  EXPECT_TRUE(b->Down()) << "without AllowAllUp a group keeps one down";
  // Set on b alone; a keeps the stricter rule. The checks below therefore get different answers
  // from the two buttons for the same SetDown(false).
  b->SetAllowAllUp(true);
  b->Click();
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(clicks.count, 3);

  // Set in code: the group's down button comes up only with AllowAllUp.
  a->SetDown(true);
  EXPECT_TRUE(a->Down());
  a->SetDown(false);
  EXPECT_TRUE(a->Down()) << "without AllowAllUp";
  EXPECT_TRUE(a->isChecked());
  b->SetDown(true);
  EXPECT_FALSE(a->Down()) << "another button of the group raises it";
  b->SetDown(false);
  EXPECT_FALSE(b->Down()) << "b allows all up";
  EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(clicks.count, 3) << "setting Down clicks nothing";
  // No group index is set, so this is a plain push button and SetDown(true) has no lasting effect.
  auto* plain = new TSpeedButton(&form);
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down()) << "an ungrouped button does not stay down";
}

TEST(VclControls, TimerTicksOnlyWhenEnabledWithIntervalAndHandler) {
  TTimer timer;
  int ticks = 0;
  timer.SetInterval(5);
  timer.SetEnabled(true);
  // Thirty milliseconds would be time for several ticks at an interval of 5, so a count of zero
  // means that the timer did not run.
  QTest::qWait(30);
  EXPECT_EQ(ticks, 0) << "no handler, no timer";
  // Giving the handler is enough to start the timer, as it is already enabled and has an interval;
  // no second SetEnabled is needed.
  timer.SetOnTimer([&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  });
  ASSERT_TRUE(ol::test::waitUntil([&] { return ticks > 0; }, 5000));
  timer.SetEnabled(false);
  // The count is taken after the timer is switched off. An unchanged count after another wait
  // shows that no late tick came through.
  const int stopped = ticks;
  QTest::qWait(30);
  EXPECT_EQ(ticks, stopped);
}

TEST(VclControls, FormCentresAndTracksItsWindowState) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  // The position is worked out from the form's size and the screen's. On a screen of 800 by 600,
  // for example, a form of 200 by 100 would go to 300, 250.
  form.SetPosition(poScreenCenter);
  form.Show();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(form.Left(), (screen.width() - form.Width()) / 2);
  EXPECT_EQ(form.Top(), (screen.height() - form.Height()) / 2);
  form.Hide();
  EXPECT_EQ(form.WindowState(), wsNormal);
  form.SetWindowState(wsMaximized);
  EXPECT_EQ(form.WindowState(), wsMaximized);
  // While the form is maximized the new bounds are kept as the place to return to. Left reports
  // that placement, so it gives 7 and not the maximized window's edge.
  form.SetBounds(7, 8, 300, 200);
  EXPECT_EQ(form.WindowState(), wsMaximized) << "bounds change the normal placement only";
  EXPECT_EQ(form.Left(), 7);
}

// A slide of a track bar ended by the program (the panel shows another
// annotation) or by hiding it, while a press is under way elsewhere (the
// press that chose that annotation): the slide ends, and the press keeps
// the screen point it happened at.
TEST(VclControls, ASlideEndedWhileAPressIsUnderWayLeavesThePressWhereItHappened) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing and get the bar
    // as their argument.
    void (*end)(TTrackBar&);
  };
  const Case cases[] = {
      {"ended by the program", [](TTrackBar& bar) { bar.endSlide(); }},
      {"hidden", [](TTrackBar& bar) { bar.hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTrackBar bar;
    bar.setGeometry(40, 40, 150, 45);
    bar.SetMax(100);
    bar.SetPosition(50);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Only the style knows where it draws the handle, so the option repeats the bar's range and
    // value and the style is asked. The press must land on the handle for a slide to begin.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = option.sliderValue = bar.value();
    const QPoint handle =
        bar.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &bar).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, handle);
    ASSERT_TRUE(bar.isSliderDown()) << "the handle is held";

    const QPoint pressedAt(640, 480);
    // Built before the slide is ended and never sent: it stands for a press still being handled.
    // Its local point 12, 7 and screen point 640, 480 differ, so a screen point recomputed from
    // the local one would show.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 7), QPointF(12, 7), QPointF(pressedAt), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    c.end(bar);
    EXPECT_FALSE(bar.isSliderDown()) << "the slide ended";
    EXPECT_EQ(press.globalPosition().toPoint(), pressedAt);
    // The test library holds the button it pressed until its own release.
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, handle);
  }
}

TEST(WindowSystem, OffscreenProgramsTalkToNoDesktop) {
  // Unit tests run on the offscreen platform: whatever $DISPLAY says, no key
  // of the user's desktop is ever grabbed.
  ol::x11::WindowSystem& ws = ol::x11::windowSystem();
  // With no desktop to talk to, the calls below must fail quietly: no hot key is registered, there
  // is no foreground window, and the window list is empty.
  EXPECT_FALSE(ws.available());
  EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_CONTROL, 'A'));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_TRUE(ws.topLevelWindows().empty());
}
