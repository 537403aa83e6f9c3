// The links dialog after a real upload run, on a real X server with a
// window manager, at the size it opens with: every link of the first page
// shows whole in its box, for each image the user steps to, and a click
// into a box or on its copy button takes all of it. Saved for a person to
// look at.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"
#include "tests/upload/UploadFixture.h"
#include "upload/uPreviewLinksForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace ol::test;

namespace {

TPreviewLinksForm* linksDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* links = qobject_cast<TPreviewLinksForm*>(w); links && links->isVisible()) return links;
  return nullptr;
}

// How far the box would have to scroll to show the end of its text: 0 when
// the text shows whole. (The caret at the end lies the text's width right
// of the caret at the start unless the box scrolled to reach it; the box
// works out its scrolling when it paints.)
int hiddenWidth(QLineEdit* edit) {
  const int start = edit->cursorPosition();
  const auto caret = [edit](int position) {
    edit->setCursorPosition(position);
    edit->repaint();
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
  };
  const int atStart = caret(0);
  const int atEnd = caret(int(edit->text().size()));
  caret(start);
  return edit->fontMetrics().horizontalAdvance(edit->text()) - (atEnd - atStart);
}

class LinksDialogOnX11 : public UploadTest {
protected:
  ~LinksDialogOnX11() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) delete links;
  }
};

} // namespace

TEST_F(LinksDialogOnX11, EveryLinkShowsWholeAndAClickTakesAllOfIt) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  addPage(QStringLiteral("Screen capture 2026-12-15 22-20-43"), 160, 100);
  addPage(QStringLiteral("Second"), 160, 100);
  // Links as a hosting service gives them: an address of the picture and
  // of its page, and a thumbnail; the second picture's address is longer
  // than any row (a custom target's folders and a long page name).
  const auto imageLink = [](int i) {
    return i == 0 ? QStringLiteral("https://images.example-hosting.test/u/2026/12/15/screen-0.png")
                  : QStringLiteral("ftp://ftp.example-hosting.test/pub/screenshots/2026/12/15/") +
                        QStringLiteral("Screen capture of the quarterly report, page 2 of 3, ") +
                        QStringLiteral("taken 2026-12-15 22-20-43.png");
  };
  const auto pageLink = [](int i) {
    return QStringLiteral("https://example-hosting.test/view/2026/12/15/screen-%1").arg(i);
  };
  clients.setup = [&](TRecordingClient& c) {
    c.answer = [&](const TBasicUploadDescriptor& d) {
      TUploadedFilesList out;
      for (size_t i = 0; i < d.vFiles.size(); ++i) {
        _TUploadedFileDescriptor r(pageLink(int(i)));
        r.strImageLink = imageLink(int(i));
        r.strThumbnailLink = QStringLiteral("https://images.example-hosting.test/t/%1.png").arg(i);
        r.nPageIndex = d.vFiles[i].nPageIndex;
        out.push_back(r);
      }
      return out;
    };
  };
  auto form = makeDialog();
  form->engineButton(engQuillpix)->Click();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ASSERT_TRUE(clickOn(form->btnUpload));
  ASSERT_TRUE(waitUntil([] { return linksDialog() != nullptr; }, 30000)) << "the links dialog after the upload";
  QPointer<TPreviewLinksForm> links = linksDialog();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(links.data()));
  links->raise();
  links->activateWindow();
  // The size it opens with (the smallest it takes).
  EXPECT_EQ(links->size(), QSize(550, 670));
  ASSERT_EQ(links->vLinks.size(), 2u);

  // The room for a text across a row of the first page, beside its two buttons.
  const auto rowText = [&] { return links->TabSheet1->width() - 90; };
  for (int image = 0; image < 2; ++image) {
    SCOPED_TRACE(image);
    if (image == 1) {
      ASSERT_TRUE(clickOn(links->btnNext));
      ASSERT_TRUE(waitUntil([&] { return links->nCurrentImage == 1; }, 5000)) << "the step to the second image";
    }
    saveShot(settledScreen(), QStringLiteral("links-long-links-screen-%1").arg(image + 1));
    int shown = 0;
    for (const auto& lp : links->LinkPanels[0]) {
      auto* edit = qobject_cast<QLineEdit*>(lp.pField->AsWidget());
      ASSERT_NE(edit, nullptr);
      if (!lp.pPanel->isVisible()) continue;
      ++shown;
      // Every box takes the row's width. A link shows whole unless it is
      // longer than the row; then, as a code (which holds a link twice),
      // it scrolls: its end comes into view with the End key.
      EXPECT_GE(edit->width(), rowText()) << edit->objectName().toStdString();
      const bool longerThanTheRow = edit->fontMetrics().horizontalAdvance(edit->text()) > rowText() - 10;
      if (TPreviewLinksForm::isLinkText(edit->text()) && !longerThanTheRow)
        EXPECT_EQ(hiddenWidth(edit), 0) << edit->objectName().toStdString() << ": " << edit->text().toStdString();
      EXPECT_TRUE(edit->visibleRegion().boundingRect().width() >= edit->width() - 1)
          << edit->objectName().toStdString() << " cut by its panel";
    }
    EXPECT_EQ(shown, 8);
    EXPECT_EQ(image == 1, links->fontMetrics().horizontalAdvance(imageLink(image)) > rowText() - 10)
        << "the second picture's address is the one longer than its row";
    EXPECT_EQ(clippedControls(links.data()), QStringList());

    // A click into the direct link takes all of it; its copy button puts
    // it on the clipboard.
    const auto& direct = links->LinkPanels[0][0];
    auto* edit = qobject_cast<QLineEdit*>(direct.pField->AsWidget());
    ASSERT_TRUE(clickOn(edit, QPoint(edit->width() - 8, edit->height() / 2)));
    EXPECT_TRUE(waitUntil([&] { return edit->hasFocus() && edit->selectedText() == imageLink(image); }, 5000))
        << edit->selectedText().toStdString();
    if (image == 1) {
      // Longer than its row: the End key brings its end into view.
      QTest::keyClick(edit, Qt::Key_End);
      edit->repaint();
      const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      EXPECT_EQ(edit->cursorPosition(), edit->text().size());
      EXPECT_TRUE(edit->rect().contains(caret.center())) << "the end of the link in view";
      saveShot(links.data(), QStringLiteral("links-long-link-end"));
    }
    Clipboard()->SetAsText(QString());
    ASSERT_TRUE(clickOn(direct.pCopy));
    EXPECT_TRUE(waitUntil([&] { return Clipboard()->AsText() == imageLink(image); }, 5000))
        << Clipboard()->AsText().toStdString();
  }

  // All uploads, brought forward with the pointer: a memo per kind, each in
  // a row of its own across the page, the rows sharing the whole page. A
  // link no longer than the row shows whole; a longer line scrolls.
  QTabBar* tabs = links->tabPages->tabBar();
  ASSERT_TRUE(clickOn(tabs, tabs->tabRect(1).center()));
  ASSERT_TRUE(waitUntil([&] { return links->tabPages->currentIndex() == 1; }, 5000)) << "the second page";
  const QImage allShown = settledScreen();
  saveShot(allShown, QStringLiteral("links-long-links-all-screen"));
  const QWidget* lastRow = links->LinkPanels[1][7].pPanel;
  EXPECT_GE(lastRow->geometry().bottom(), links->TabSheet2->height() - 20)
      << "the rows end at " << lastRow->geometry().bottom() << " of " << links->TabSheet2->height();
  EXPECT_LE(lastRow->geometry().bottom(), links->TabSheet2->height());
  int listed = 0, previousBottom = 0;
  for (const auto& lp : links->LinkPanels[1]) {
    if (!lp.pPanel->isVisible()) continue;
    ++listed;
    auto* m = qobject_cast<QPlainTextEdit*>(lp.pField->AsWidget());
    ASSERT_NE(m, nullptr);
    EXPECT_GE(m->viewport()->width(), rowText() - 20) << m->objectName().toStdString() << " narrower than its row";
    EXPECT_GE(lp.pPanel->geometry().top(), previousBottom) << m->objectName().toStdString() << " beside another";
    previousBottom = lp.pPanel->geometry().bottom();
  }
  EXPECT_EQ(listed, 8);
  auto* memo = qobject_cast<QPlainTextEdit*>(links->LinkPanels[1][0].pField->AsWidget());
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(links->LinkPanels[1][0].pField->Text(), imageLink(0) + QStringLiteral("\r\n") + imageLink(1));
  // The first picture's address fits the row: it shows whole, unscrolled.
  EXPECT_LT(memo->fontMetrics().horizontalAdvance(imageLink(0)), memo->viewport()->width() - 8)
      << "the link is cut at " << memo->viewport()->width() << " px";
  // The second's is longer than any row: its memo scrolls to its end.
  const int widest = memo->fontMetrics().horizontalAdvance(imageLink(1));
  if (widest > memo->viewport()->width()) {
    EXPECT_TRUE(memo->horizontalScrollBar()->isVisible());
    EXPECT_GE(memo->horizontalScrollBar()->maximum(), widest - memo->viewport()->width() - 8);
  }
  // A click into the memo takes all of it; its copy button puts all of it
  // on the clipboard.
  ASSERT_TRUE(clickOn(memo->viewport(), QPoint(memo->viewport()->width() - 8, 8)));
  EXPECT_TRUE(waitUntil([&] { return memo->textCursor().selectedText().size() == memo->toPlainText().size(); }, 5000));
  Clipboard()->SetAsText(QString());
  ASSERT_TRUE(clickOn(links->LinkPanels[1][0].pCopy));
  EXPECT_TRUE(waitUntil([&] { return Clipboard()->AsText().contains(imageLink(1)); }, 5000))
      << Clipboard()->AsText().toStdString();
  EXPECT_EQ(clippedControls(links.data()), QStringList());
  links->close();
}
