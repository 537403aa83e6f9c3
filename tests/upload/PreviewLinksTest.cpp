// The links dialog: the eight texts of an image, the two pages, the panels
// and buttons, navigation and the preview, opening and copying links, and
// its end (placement, the option it writes, the program's shut-down).
#include "app/uProgram.h"
#include "base/uVornikapOptions.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/Shots.h"
#include "tests/upload/UploadFixture.h"
#include "upload/uPreviewLinksForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QPointer>
#include <QTabWidget>

using namespace ol::test;

namespace {

// Leaves out the thumbnail address unless one is given, which in turn leaves out the two codes
// built around a thumbnail. The bitmap in pThumbnail is not touched, so a test that needs a
// picture in the preview sets it on the record itself.
_TPreviewLinkStruct record(const QString& page, const QString& image, const QString& thumb = {}) {
  _TPreviewLinkStruct r;
  r.strPageLink = page;
  r.strImageLink = image;
  r.strThumbnailLink = thumb;
  return r;
}

// Tests call the dialog's handlers directly with a button as the sender, or send it mouse events,
// and then read its public members. Since the dialog frees itself after closing, they hold it
// through a QPointer, which turns null at that moment.
class PreviewLinks : public UploadTest {
protected:
  // A shown dialog with the records (it frees itself; the test's pointer
  // follows it).
  QPointer<TPreviewLinksForm> show(std::vector<_TPreviewLinkStruct> records) {
    // There is no parent to own the dialog: it goes either by its own deferred delete after
    // closing or in TearDown.
    auto* form = new TPreviewLinksForm(nullptr);
    // The records go in before Show, so the first thing the dialog displays already covers all of
    // them.
    for (auto& r : records) form->addImage(r);
    form->Show();
    return form;
  }
  // Many tests end with their dialog still open, or closed but still waiting for its deferred
  // delete. Both kinds are still top-level widgets, so they are found and deleted here, before the
  // base fixture takes down what they may use.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) delete links;
    UploadTest::TearDown();
  }
  // Page 0 shows one image and page 1 joins all of them. The kinds run in the order of the link
  // texts: image link and its short form, page link and its short form, HTML code with the image
  // and with the thumbnail, then forum code with the image and with the thumbnail.
  static QString text(TPreviewLinksForm& f, int page, int kind) {
    return f.LinkPanels[static_cast<size_t>(page)][static_cast<size_t>(kind)].pField->Text();
  }
};

TEST_F(PreviewLinks, TheLinkTextsOfARecord) {
  // The expected texts stand in the order of the kinds, so an entry's place in the list is also
  // the index of its panel.
  struct Case {
    _TPreviewLinkStruct r;
    _TLinkTexts expected;
  };
  std::vector<Case> cases;
  // Without a thumbnail the two thumbnail codes (5 and 7) are empty. The short forms (1 and 3) are
  // empty in every case, as they are not part of a record.
  cases.push_back({record(QStringLiteral("P"), QStringLiteral("I")),
                   {QStringLiteral("I"), QString(), QStringLiteral("P"), QString(),
                    QStringLiteral("<a href=\"P\" target=\"_blank\"><img src=\"I\" border=\"0\"></a>"), QString(),
                    QStringLiteral("[url=P][img]I[/img][/url]"), QString()}});
  // Whether a code exists depends on the picture it shows, not on the page it leads to: with a
  // thumbnail alone, codes 5 and 7 are still made around an empty page address, while 4 and 6 stay
  // empty for want of an image.
  cases.push_back({record(QString(), QString(), QStringLiteral("T")),
                   {QString(), QString(), QString(), QString(), QString(),
                    QStringLiteral("<a href=\"\" target=\"_blank\"><img src=\"T\" border=\"0\"></a>"), QString(),
                    QStringLiteral("[url=][img]T[/img][/url]")}});
  // Link texts cannot break the codes they go into.
  cases.push_back({record(QStringLiteral("https://h.test/?a=1&b=\"<x>\""), QStringLiteral("https://h.test/[1].png")),
                   {QStringLiteral("https://h.test/[1].png"), QString(),
                    QStringLiteral("https://h.test/?a=1&b=\"<x>\""), QString(),
                    QStringLiteral("<a href=\"https://h.test/?a=1&amp;b=&quot;&lt;x&gt;&quot;\" target=\"_blank\"><img "
                                   "src=\"https://h.test/[1].png\" border=\"0\"></a>"),
                    QString(), QStringLiteral("[url=https://h.test/?a=1&b=\"<x>\"][img]https://h.test/%5B1%5D.png[/img][/url]"),
                    QString()}});
  // In the third record each code has its own escaping. The HTML turns the ampersand, quotes and
  // angle brackets into entities but keeps the square brackets, whereas the forum code
  // percent-encodes the brackets of the image address, [1] becoming %5B1%5D, and keeps the rest.
  for (const Case& c : cases) EXPECT_EQ(TPreviewLinksForm::makeLinkTexts(c.r), c.expected);
}

TEST_F(PreviewLinks, TheDialogSaysTheUploadIsComplete) {
  std::vector<_TPreviewLinkStruct> single;
  single.push_back(record(QStringLiteral("https://p.test/1"), QStringLiteral("https://i.test/1")));
  auto form = show(std::move(single));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Upload complete!"));
}

TEST_F(PreviewLinks, OneImageHidesTheSecondPageAndTwoShowIt) {
  // Nothing is expected of this one beyond opening and closing with no image at all.
  auto one = show({});
  one->close();
  std::vector<_TPreviewLinkStruct> single;
  single.push_back(record(QStringLiteral("https://p.test/1"), QStringLiteral("https://i.test/1")));
  auto form = show(std::move(single));
  EXPECT_FALSE(form->tabPages->isTabVisible(1));
  EXPECT_EQ(form->tabPages->tabText(0), QStringLiteral("Links"));
  form->close();

  std::vector<_TPreviewLinkStruct> two;
  two.push_back(record(QStringLiteral("https://p.test/1"), QStringLiteral("https://i.test/1")));
  two.push_back(record(QStringLiteral("https://p.test/2"), QStringLiteral("https://i.test/2")));
  auto both = show(std::move(two));
  EXPECT_TRUE(both->tabPages->isTabVisible(1));
  EXPECT_EQ(both->tabPages->tabText(0), QStringLiteral("One by one"));
  EXPECT_EQ(both->lblImageNum->Caption(), QStringLiteral("Image 1 of 2"));
  // Navigation stops at both ends but refreshes the page.
  both->btnNextClick(both->btnPrev);
  // One handler serves both buttons and tells the direction by the sender it is given. Previous on
  // the first image leaves the index at 0.
  EXPECT_EQ(both->nCurrentImage, 0);
  // From index 0 the first step goes to 1 and the second, at the last of two images, stays there.
  // The index counts from 0 and the caption from 1, hence "Image 2 of 2".
  both->btnNextClick(both->btnNext);
  both->btnNextClick(both->btnNext);
  EXPECT_EQ(both->nCurrentImage, 1);
  EXPECT_EQ(both->lblImageNum->Caption(), QStringLiteral("Image 2 of 2"));
  EXPECT_EQ(text(*both, 0, 0), QStringLiteral("https://i.test/2"));
}

TEST_F(PreviewLinks, PanelsShowOnlyTextsAndButtonsOnlyLinks) {
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://p.test/1"), QString()));
  auto form = show(std::move(records));
  const auto& one = form->LinkPanels[0];
  EXPECT_TRUE(one[0].pPanel->isHidden());  // no direct link
  EXPECT_TRUE(one[1].pPanel->isHidden());  // nor its short form
  EXPECT_FALSE(one[2].pPanel->isHidden()); // the page link
  EXPECT_TRUE(one[2].pOpen->Enabled());
  // A short form not fetched yet shows a prompt in its field. The prompt is no link, so the panel
  // is visible while both its buttons are disabled.
  EXPECT_EQ(text(*form, 0, 3), QStringLiteral("Click to retrieve..."));
  EXPECT_FALSE(one[3].pOpen->Enabled());
  EXPECT_FALSE(one[3].pCopy->Enabled());
  // Kinds 4 to 7 each need an image or a thumbnail address, and this record has neither.
  for (int k = 4; k < 8; ++k) EXPECT_TRUE(one[static_cast<size_t>(k)].pPanel->isHidden()) << k;
  // The two shown take the first two rows below the preview, each across the page.
  for (size_t k : {size_t{2}, size_t{3}}) {
    EXPECT_EQ(one[k].pPanel->Left(), 10) << k;
    EXPECT_EQ(one[k].pPanel->Width(), form->TabSheet1->width() - 20) << k;
  }
  // Hidden panels leave no gap: kinds 0 and 1 are hidden, so kind 2 moves up to the first row at
  // 250.
  EXPECT_EQ(one[2].pPanel->Top(), 250);
  EXPECT_GT(one[3].pPanel->Top(), one[2].pPanel->Top() + one[2].pPanel->Height());
}

TEST_F(PreviewLinks, TheAllUploadsPageJoinsTheLinksLineByLine) {
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://p.test/a"), QStringLiteral("https://i.test/a")));
  // A record without an image link must add no blank line: the four records give three lines, and
  // there is no line break after the last.
  records.push_back(record(QStringLiteral("https://p.test/none"), QString()));
  records.push_back(record(QStringLiteral("https://p.test/b"), QStringLiteral("https://i.test/b")));
  records.push_back(record(QStringLiteral("https://p.test/c"), QStringLiteral("https://i.test/c")));
  auto form = show(std::move(records));
  EXPECT_EQ(text(*form, 1, 0), QStringLiteral("https://i.test/a\r\nhttps://i.test/b\r\nhttps://i.test/c"));
  saveShot(form.data(), QStringLiteral("links-one-by-one"));
  EXPECT_EQ(clippedControls(form.data()), QStringList());
  // Brought forward (a page not shown is sized then).
  form->tabPages->setCurrentIndex(1);
  // The resize that comes with the page's first showing has to be handled before any position is
  // read.
  QApplication::processEvents();
  // Each text shown has a row of its own across the page; the rows share
  // the page, in the order of the kinds (the thumbnails' codes have none).
  const std::vector<size_t> listed{0, 1, 2, 3, 4, 6};
  // The height below the top margin of 10 is shared with integer division. A page 600 high gives
  // 590 / 6 = 98, so the rows start at 10, 108, 206 and so on up to 500. The expectation must
  // round as the dialog does, or the later rows drift apart.
  const int H = (form->TabSheet2->height() - 10) / int(listed.size());
  for (size_t row = 0; row < listed.size(); ++row) {
    const auto& lp = form->LinkPanels[1][listed[row]];
    EXPECT_FALSE(lp.pPanel->isHidden()) << listed[row];
    EXPECT_EQ(lp.pPanel->Top(), 10 + int(row) * H) << listed[row];
    EXPECT_EQ(lp.pPanel->Left(), 10) << listed[row];
    EXPECT_EQ(lp.pPanel->Width(), form->TabSheet2->width() - 20) << listed[row];
  }
  for (size_t k : {size_t{5}, size_t{7}})
    EXPECT_TRUE(form->LinkPanels[1][k].pPanel->isHidden()) << k;
  saveShot(form.data(), QStringLiteral("links-all-uploads"));
}

TEST_F(PreviewLinks, LinksShowFromTheirStartEachInARowAcrossThePage) {
  std::vector<_TPreviewLinkStruct> records;
  // Two records are needed here: with one, the second page would be hidden.
  for (int i = 1; i <= 2; ++i)
    records.push_back(record(QStringLiteral("http://127.0.0.1:18080/page/%1").arg(i),
                             QStringLiteral("http://127.0.0.1:18080/img/%1.png").arg(i)));
  auto form = show(std::move(records));
  // Wider than the dialog opens, so the rows have to follow a resize and not just keep their first
  // widths.
  form->resize(800, 700);
  QApplication::processEvents();
  const int W = form->TabSheet1->width();
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    const auto& panels = form->LinkPanels[static_cast<size_t>(page)];
    form->tabPages->setCurrentIndex(page);
    QApplication::processEvents();
    // On both pages, one text a row, across the page.
    for (size_t k : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{6}}) {
      EXPECT_EQ(panels[k].pPanel->Left(), 10) << k;
      EXPECT_EQ(panels[k].pPanel->Width(), W - 20) << k;
      // Allows less than 100 pixels of the page for the margins and the buttons beside the field.
      EXPECT_GT(panels[k].pField->AsWidget()->width(), W - 100) << k;
    }
    // Shown, and clicked into (which selects all of it), a link shows from
    // its start.
    for (size_t k : {size_t{0}, size_t{2}, size_t{4}, size_t{6}}) {
      QWidget* field = panels[k].pField->AsWidget();
      if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        // QLineEdit puts the caret at the end when its text is set, which scrolls a long link to
        // its tail, so the dialog has to move the caret back to the start.
        EXPECT_EQ(edit->cursorPosition(), 0) << k;
        // The click lands near the right edge, where a plain line edit would put the caret at the
        // far end of what it shows and select nothing.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
        EXPECT_EQ(edit->selectedText(), edit->text()) << k;
        // All selected with the caret at 0 means the selection runs backwards, from the end to the
        // start. That direction is what keeps the beginning of the link in view.
        EXPECT_EQ(edit->cursorPosition(), 0) << k;
        EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 8) << "scrolled to the start " << k;
      } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
        // A QPlainTextEdit takes mouse events on its viewport, so the click goes there; 8 pixels
        // down falls on the first line.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(memo->viewport()->width() - 6, 8));
        // The sizes are compared and not the texts, because selectedText gives a paragraph
        // separator where toPlainText gives a line feed.
        EXPECT_EQ(memo->textCursor().selectedText().size(), memo->toPlainText().size()) << k;
        EXPECT_EQ(memo->textCursor().position(), 0) << k;
        EXPECT_EQ(memo->horizontalScrollBar()->value(), 0) << k;
      }
    }
    saveShot(form.data(),
             page == 0 ? QStringLiteral("links-wide-one-by-one") : QStringLiteral("links-wide-all-uploads"));
  }
  EXPECT_EQ(clippedControls(form.data()), QStringList());
}

TEST_F(PreviewLinks, OpeningAMemoOpensEachWebLinkOnceInOrder) {
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://p.test/1"), QStringLiteral("https://i.test/1")));
  // A server's reply put a local program on the second line.
  records.push_back(record(QStringLiteral("https://p.test/2\n/usr/bin/xterm"), QStringLiteral("https://i.test/2")));
  records.push_back(record(QStringLiteral("ftp://p.test/3"), QStringLiteral("https://i.test/3")));
  auto form = show(std::move(records));
  // The button is handed in as the sender, and the handler finds the field that belongs to it.
  form->onNavigateClick(form->LinkPanels[1][0].pOpen);
  EXPECT_EQ(browser.opened, (QStringList{QStringLiteral("https://i.test/1"), QStringLiteral("https://i.test/2"),
                                         QStringLiteral("https://i.test/3")}));
  browser.opened.clear();
  // This opens the page links. Their joined text has four lines, as the second record brings two,
  // and the line with the program's path is passed over while the ftp address counts as a link.
  form->btnOpenAllLinksAndCloseClick(form->btnOpenAllLinksAndClose);
  EXPECT_EQ(browser.opened, (QStringList{QStringLiteral("https://p.test/1"), QStringLiteral("https://p.test/2"),
                                         QStringLiteral("ftp://p.test/3")}));
  // No event loop runs in the test, so the deferred delete posted on closing is delivered by hand.
  // Without this the pointer would still be set.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

TEST_F(PreviewLinks, CopyPutsTheWholeFieldOnTheClipboard) {
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://p.test/1"), QStringLiteral("https://i.test/1")));
  auto form = show(std::move(records));
  form->onCopyClick(form->LinkPanels[0][6].pCopy);
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("[url=https://p.test/1][img]https://i.test/1[/img][/url]"));
}

TEST_F(PreviewLinks, ThePreviewCentresTheThumbnailInAGreyFrame) {
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://p.test/1"), QString()));
  records[0].pThumbnail = std::make_unique<TBitmap>();
  // In the 220 by 160 preview, a 100 by 51 picture starts at x = (220 - 100) / 2 = 60 and y = (160
  // - 51) / 2 = 54, rounded down. Its last pixel is therefore at 159, 104, and row 105 is
  // background again. The odd height is what pins the rounding.
  QImage red(100, 51, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  records[0].pThumbnail->AssignImage(red);
  auto form = show(std::move(records));
  const QImage shown = form->pbPreview->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The pixels read below are fixed positions that mean something at this size alone, so a
  // different size ends the test.
  ASSERT_EQ(shown.size(), QSize(220, 160));
  const QPoint frameCorner{0, 0}, inside{1, 1}, thumbTopLeft{60, 54}, thumbBottomRight{159, 104},
      belowThumb{60, 105};
  EXPECT_EQ(shown.pixel(frameCorner), qRgb(192, 192, 192));
  EXPECT_EQ(shown.pixel(inside), qRgb(255, 255, 255));
  EXPECT_EQ(shown.pixel(thumbTopLeft), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(thumbBottomRight), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(belowThumb), qRgb(255, 255, 255));
}

TEST_F(PreviewLinks, ClosingStoresThePlacementAndTheOption) {
  // Starts the option unticked, so the tick found at the end can have come from the dialog alone.
  chkHidePreviewLinks->SetChecked(false);
  auto form = show({});
  EXPECT_FALSE(form->chkDontDisplay->Checked());
  form->chkDontDisplay->SetChecked(true);
  form->move(123, 77);
  form->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(chkHidePreviewLinks->Checked());
  // Checks that a left position was written, not which one.
  EXPECT_NE(stored(QStringLiteral("\\Wndws\\TPreviewLinksForm"), QStringLiteral("Left")), QStringLiteral("<absent>"));
}

class LinksAtShutdown : public CoreTest {};

TEST_F(LinksAtShutdown, TheProgramsShutDownClosesAnOpenLinksDialogFirst) {
  ASSERT_TRUE(ensureProgram());
  QPointer<TPreviewLinksForm> form = new TPreviewLinksForm(nullptr);
  form->Show();
  // The test does not close the dialog, so the tick can reach the stored settings only if the
  // shut-down closes it first.
  form->chkDontDisplay->SetChecked(true);
  shutdownCore();
  EXPECT_TRUE(form.isNull());
  // The option reached the options form before it was saved and freed.
  EXPECT_EQ(storedValue(settingsRoot(), QStringLiteral("chkHidePreviewLinks")), QStringLiteral("1"));
}

} // namespace
