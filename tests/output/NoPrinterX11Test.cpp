// The first Print on a machine without a printer, on a real X server with a
// window manager: the box over the print dialog says that no printer is
// installed and that Setup offers a PDF file; the dialog stays, and after
// Setup chose a file Print writes it. With several pages selected the
// settings are not taken either, so nothing goes to a printer that is not
// there.
#include "app/uProgram.h"
#include "base/uPromptDialog.h"
#include "editor/uMainEditor.h"
#include "output/uPrintDialog.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

const QString kNoPrinter = QStringLiteral("No printer is installed.\r\nTo print into a PDF file instead, click "
                                          "\"Setup...\"\r\nand choose \"Print to File (PDF)\".");

class NoPrinterOnX11 : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(wm.running()) << wm.error().toStdString();
    // Qt's printer as it starts on a machine without a printer: a PDF
    // printer with no file (where the machine has printers, they are taken
    // out of the road the same way).
    resetPrinter();
    Printer()->QtPrinter()->setOutputFormat(QPrinter::PdfFormat);
    ASSERT_TRUE(Printer()->QtPrinter()->outputFileName().isEmpty());
    ASSERT_TRUE(ensureProgram());
    for (const char* name : {"first", "second"}) {
      auto bitmap = std::make_unique<TBitmap>();
      QImage image(240, 120, QImage::Format_RGB32);
      image.fill(QColor(200, 30, 40));
      bitmap->AssignImage(image);
      ASSERT_NE(_pProgram->captureToEditor(QString::fromLatin1(name), nullptr, std::move(bitmap), QString(), QString(),
                                           false),
                nullptr);
    }
    _pMainEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_pMainEditor));
  }
  void TearDown() override {
    resetPrinter();
    CoreTest::TearDown();
  }

  void selectPages(std::initializer_list<int> pages) {
    for (int i = 0; i < _pMainEditor->lvAnnotations->ItemCount(); ++i)
      _pMainEditor->lvAnnotations->SetItemSelected(i, std::find(pages.begin(), pages.end(), i) != pages.end());
  }

  // The next box is shown for real over the print dialog: a picture of the
  // screen with it, then its OK.
  void onNoPrinterBox(const QString& shot) {
    ui().answerMessageBox(IDOK, QStringLiteral("No printer"), [shot] {
      const UiCall asked = ui().messageBoxes().back();
      QWidget* owner = QApplication::activeModalWidget();
      QTimer::singleShot(0, [shot] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(waitUntil([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }, 5000))
            << "the no-printer box shows";
        // Painted and placed (the window manager frames it first).
        saveShot(settledScreen(), shot);
        QWidget* ok = nullptr;
        for (auto* button : box->findChildren<QAbstractButton*>())
          if (button->isVisible()) ok = button;
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
      });
      ol::ui::realSeam().messageBox(owner, asked.text, asked.caption, asked.flags);
    });
  }

  // The print dialog, shown: the user clicks Print with the real pointer and
  // is told, and the dialog stays.
  static void printFindsNoPrinter(TPrintWindow* d) {
    const size_t before = ui().messageBoxes().size();
    ASSERT_TRUE(clickOn(d->btnPrint));
    ASSERT_TRUE(waitUntil([&] { return ui().messageBoxes().size() > before; }, 10000)) << "the box about the printer";
    EXPECT_EQ(ui().messageBoxes().back().text, kNoPrinter);
    EXPECT_EQ(ui().messageBoxes().back().caption, QStringLiteral("Print"));
    EXPECT_EQ(ui().messageBoxes().back().flags, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(d->ModalResult(), mrNone);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(Printer()->Printing());
  }

  // The next Print Setup: the user picks "Print to File (PDF)" and types the
  // file's name.
  void onSetupPrintToFile(const QString& file) {
    ui().onModal(QStringLiteral("PrinterSetupDialog"), [file](QWidget* w) {
      auto* dialog = qobject_cast<QPrintDialog*>(w);
      EXPECT_TRUE(dialog);
      if (!dialog) return mrCancel;
      dialog->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
      auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      EXPECT_TRUE(printers && name && buttons);
      if (!printers || !name || !buttons) return mrCancel;
      EXPECT_GE(printers->findText(QStringLiteral("Print to File (PDF)")), 0);
      printers->setFocus();
      QTest::keyClick(printers, Qt::Key_End);
      name->setFocus();
      QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(name, file);
      QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
      dialog->hide();
      return dialog->result() == QDialog::Accepted ? mrOk : mrCancel;
    });
  }

  WindowManager wm;
  QTemporaryDir out;
};

} // namespace

TEST_F(NoPrinterOnX11, TheFirstPrintSaysNoPrinterIsInstalledAndSetupThenPrintsToAPdfFile) {
  selectPages({0});
  const QString pdf = out.path() + QStringLiteral("/page.pdf");
  onNoPrinterBox(QStringLiteral("print-no-printer-screen"));
  ui().onModal(QStringLiteral("PrintWindow"), [&](QWidget* w) {
    auto* d = static_cast<TPrintWindow*>(w);
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    printFindsNoPrinter(d);
    QTest::mouseClick(d->Button2, Qt::LeftButton); // Setup...
    EXPECT_TRUE(clickOn(d->btnPrint));
    EXPECT_TRUE(waitUntil([&] { return d->ModalResult() == mrOk; }, 30000)) << "printed into the file";
    d->hide();
    return d->ModalResult();
  });
  onSetupPrintToFile(pdf);
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget* w) {
    auto* prompt = qobject_cast<TPromptDialog*>(w);
    EXPECT_TRUE(prompt);
    if (!prompt) return mrCancel;
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Printed successfully"));
    QTest::mouseClick(prompt->visibleButtons().back(), Qt::LeftButton); // "No"
    return prompt->ModalResult();
  });
  ASSERT_TRUE(clickOn(_pMainEditor->btnPrint));
  ASSERT_TRUE(waitUntil([] { return ui().unusedAnswers().isEmpty(); }, 60000))
      << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_TRUE(QFile::exists(pdf));
  EXPECT_GT(QFileInfo(pdf).size(), 0);
}

TEST_F(NoPrinterOnX11, SeveralPagesAreNotTakenForAPrinterThatIsNotThere) {
  selectPages({0, 1});
  onNoPrinterBox(QStringLiteral("print-several-no-printer-screen"));
  // The note on printing several pages first.
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget* w) {
    auto* prompt = qobject_cast<TPromptDialog*>(w);
    EXPECT_TRUE(prompt);
    if (!prompt) return mrCancel;
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Multiple selection printing"));
    QTest::mouseClick(prompt->visibleButtons().back(), Qt::LeftButton);
    return prompt->ModalResult();
  });
  ui().onModal(QStringLiteral("PrintWindow"), [&](QWidget* w) {
    auto* d = static_cast<TPrintWindow*>(w);
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Print selected documents"));
    printFindsNoPrinter(d);
    QTest::mouseClick(d->Button3, Qt::LeftButton); // Cancel
    d->hide();
    return d->ModalResult();
  });
  ASSERT_TRUE(clickOn(_pMainEditor->btnPrint));
  ASSERT_TRUE(waitUntil([] { return ui().unusedAnswers().isEmpty(); }, 60000))
      << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
  // The one box: no printer error after the dialog, and nothing printed.
  QCoreApplication::processEvents();
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_FALSE(Printer()->Printing());
  for (const UiCall& call : ui().calls())
    EXPECT_NE(call.caption, QStringLiteral("Printed successfully"));
}
