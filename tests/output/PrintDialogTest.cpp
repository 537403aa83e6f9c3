// The print dialog and its preview: the layout arithmetic, the dialog's
// defaults, units and typing, the preview's numbers and drags, the stored
// "\Printer" settings, and pages printed to PDF and read back.
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "output/uPrintDialog.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;
using namespace ol::output;

namespace {

const QColor kCaptureColour(200, 30, 40);

std::unique_ptr<TBitmap> capture(int w, int h, QColor colour = kCaptureColour) {
  auto bmp = std::make_unique<TBitmap>();
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  bmp->AssignImage(image);
  return bmp;
}

class PrintDialog : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    resetPrinter();
    // A Letter page at 600 dpi whose printable area starts a quarter inch in.
    QPrinter* p = Printer()->QtPrinter();
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(pdfPath());
    p->setResolution(600);
    p->setPageSize(QPageSize(QPageSize::Letter));
    p->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
  }
  void TearDown() override {
    resetPrinter();
    CoreTest::TearDown();
  }
  QString pdfPath() const { return out.path() + QStringLiteral("/print.pdf"); }
  QString stored(const char* key) {
    return storedValue(settingsRoot() + QStringLiteral("\\Printer"), QString::fromLatin1(key));
  }
  static TRect boxRect(const TPrintWindow& d) {
    TRect r = d.boundingBox()->getMainObject()->getRect();
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    return r;
  }
  // Free placement: neither centred nor fitted.
  static void placeFreely(TPrintWindow& d) {
    d.chkFitToPage->SetChecked(false);
    d.chkCenter->SetChecked(false);
  }
  QTemporaryDir out;
};

void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// Drags in the preview from one page point to another.
void drag(TPrintWindow& d, QPoint from, QPoint to) {
  QWidget* box = reinterpret_cast<QWidget*>(d.pbPreview);
  const QPoint o = d.pageOrigin();
  sendMouse(box, QEvent::MouseButtonPress, from + o, Qt::LeftButton);
  sendMouse(box, QEvent::MouseMove, from + o + QPoint(1, 0), Qt::LeftButton);
  sendMouse(box, QEvent::MouseMove, to + o, Qt::LeftButton);
  sendMouse(box, QEvent::MouseButtonRelease, to + o, Qt::NoButton);
}

} // namespace

TEST(PrintLayout, UnitsFormatsAndRectangles) {
  const struct {
    double inches;
    int unit;
    const char* shown;
  } cases[] = {{2.0, 0, "2.00"}, {2.0, 1, "5.08"},  {2.0, 2, "50.80"}, {1.99, 3, "143"},
               {2.0, 4, "12.00"}, {2.0, 5, "Error"}, {2.0, -1, "Error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    EXPECT_EQ(formatInUnit(c.inches, c.unit), QString::fromLatin1(c.shown));
  }
  EXPECT_EQ(readNumber(QStringLiteral("2.5")), 2.5);
  EXPECT_EQ(readNumber(QStringLiteral("x")), 0.0);

  _TPageDeviceStruct d;
  d.nWidth = 4800;
  d.nHeight = 6300;
  d.nOffsetX = d.nOffsetY = 150;
  d.dPpiX = d.dPpiY = 600;
  EXPECT_EQ(marginRect(d, TMargins{}), TRect(450, 450, 4200, 5700));
  EXPECT_EQ(imageRect(d, TMargins{}, TLayout{0.5, 1.0, 2.0, 1.5}), Bounds(750, 1050, 1200, 900));

  EXPECT_EQ(fitSize(400, 300, 229, 322), TSize(229, 171));
  EXPECT_EQ(fitSize(300, 400, 387, 387), TSize(290, 387));
  EXPECT_EQ(fitSize(1000, 10, 387, 2), TSize(200, 2));
  EXPECT_EQ(fitSize(0, 10, 387, 387), TSize(0, 0));
  EXPECT_EQ(scalePercent(150, 75), 200);
  EXPECT_EQ(scalePercent(150, 0), 0);
}

TEST_F(PrintDialog, DefaultsCentreAndFitTheImageBetweenOneInchMargins) {
  TPrintWindow d(nullptr, capture(400, 300), false);
  // Letter at 600 dpi: 4800 x 6300 printable, fitted into 387 and the offset added.
  EXPECT_EQ(d.previewPage().size(), QSize(303, 396));
  EXPECT_DOUBLE_EQ(d.previewDevice().dPpiX, 303.0 * 600 / 4800);
  EXPECT_EQ(d.baseWidth(), 75);
  const TRect m = marginRect(d.previewDevice(), d.margins());
  EXPECT_EQ(m, TRect(37, 37, 266, 359));
  const TRect r = boxRect(d);
  EXPECT_EQ(r.Width(), 228);
  EXPECT_EQ(r.Height(), 171);
  EXPECT_EQ(r.Left, (m.Width() - 228) / 2 + m.Left);
  EXPECT_EQ(r.Top, (m.Height() - 171) / 2 + m.Top);
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("304%"));
  // Fitting disables scale, size and position, and the box has no handles.
  EXPECT_FALSE(d.edtScale->Enabled());
  EXPECT_FALSE(d.edtWidth->Enabled());
  EXPECT_FALSE(d.edtLeft->Enabled());
  EXPECT_FALSE(d.chkCenter->Enabled());
  EXPECT_FALSE(d.boundingBox()->isSelected());
  EXPECT_EQ(d.cursorAt(QPoint(r.Right, r.Bottom)), crDefault);
  EXPECT_TRUE(d.labHint1->isHidden());
}

TEST_F(PrintDialog, PortraitAndLandscapePagesFillTheirLongSide) {
  TPrintWindow portrait(nullptr, capture(100, 100), false);
  EXPECT_EQ(portrait.previewPage().size(), QSize(303, 396));
  Printer()->QtPrinter()->setPageOrientation(QPageLayout::Landscape);
  TPrintWindow landscape(nullptr, capture(100, 100), false);
  EXPECT_EQ(landscape.previewPage().size(), QSize(396, 303));
}

TEST_F(PrintDialog, ALargeCaptureIsPreviewedFromAReducedCopy) {
  TPrintWindow small(nullptr, capture(387, 200), false);
  EXPECT_FALSE(small.hasReducedPreviewSource());
  EXPECT_EQ(small.previewSource().size(), QSize(387, 200));
  TPrintWindow large(nullptr, capture(2000, 1000), false);
  EXPECT_TRUE(large.hasReducedPreviewSource());
  EXPECT_EQ(large.previewSource().size(), QSize(400, 200));
}

TEST_F(PrintDialog, ACaptureWithoutPreviewWidthShowsZeroPercent) {
  // 3 pixels are 0.015 inch: less than one preview pixel.
  TPrintWindow d(nullptr, capture(3, 3), false);
  EXPECT_EQ(d.baseWidth(), 0);
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("0%"));
  d.chkFitToPage->SetChecked(false);
  d.edtScale->SetText(QStringLiteral("150%"));
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("0%"));
  // Dragging and centring divide by the capture's sizes too.
  d.chkCenter->SetChecked(false);
  drag(d, QPoint(boxRect(d).Left, boxRect(d).Top), QPoint(60, 90));
  d.chkCenter->SetChecked(true);
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("0%"));
}

TEST_F(PrintDialog, WidthsAboveOneHundredInchesAreRefused) {
  TPrintWindow d(nullptr, capture(400, 300), false);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  placeFreely(d);
  const struct {
    int unit;
    const char* shown;
  } cases[] = {{0, "100"}, {1, "254"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    ui().reset();
    d.cmbWidthMeasurement->SetItemIndex(c.unit);
    d.edtWidth->setFocus();
    d.edtWidth->selectAll();
    ui().answerMessageBox(IDOK, QStringLiteral("100x100"));
    QTest::keyClicks(d.edtWidth, c.unit == 0 ? QStringLiteral("150") : QStringLiteral("300"));
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].text, QStringLiteral("The image extents cannot be more than 100x100 inches"));
    EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(d.edtWidth->Text(), QString::fromLatin1(c.shown));
    EXPECT_DOUBLE_EQ(d.layout().width, 100.0);
    // The height follows the capture's proportions and is not limited.
    EXPECT_DOUBLE_EQ(d.layout().height, 75.0);
  }
}

TEST_F(PrintDialog, AUnitChosenStraightFromTheBoxReadsTheNumberInThatUnit) {
  TPrintWindow d(nullptr, capture(400, 300), false);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  placeFreely(d);
  d.edtLeft->setFocus();
  d.edtLeft->selectAll();
  QTest::keyClicks(d.edtLeft, QStringLiteral("2"));
  EXPECT_DOUBLE_EQ(d.layout().left, 2.0);
  // Straight to its unit list: "2" is read as 2 cm.
  d.cmbLeftMeasurement->setFocus();
  d.cmbLeftMeasurement->SetItemIndex(1);
  d.cmbLeftMeasurement->OnChange(d.cmbLeftMeasurement);
  EXPECT_DOUBLE_EQ(d.layout().left, 2.0 / 2.54);

  // Later, after leaving for another control, the shown value is converted.
  d.edtLeft->setFocus();
  d.cmbLeftMeasurement->SetItemIndex(0);
  d.edtLeft->selectAll();
  QTest::keyClicks(d.edtLeft, QStringLiteral("2"));
  d.edtTop->setFocus();
  d.cmbLeftMeasurement->setFocus();
  d.cmbLeftMeasurement->SetItemIndex(1);
  d.cmbLeftMeasurement->OnChange(d.cmbLeftMeasurement);
  EXPECT_DOUBLE_EQ(d.layout().left, 2.0);
  EXPECT_EQ(d.edtLeft->Text(), QStringLiteral("5.08"));
}

TEST_F(PrintDialog, MarginsScaleAndCentring) {
  TPrintWindow d(nullptr, capture(400, 300), false);
  placeFreely(d);
  // A margins unit change reads the same numbers in the new unit.
  d.cmbMarginsMeasurement->SetItemIndex(1);
  d.cmbMarginsMeasurement->OnChange(d.cmbMarginsMeasurement);
  EXPECT_DOUBLE_EQ(d.margins().left, 1.0 / 2.54);
  // A scale that is no number counts as 100 %; leaving the box adds "%".
  d.edtScale->SetText(QStringLiteral("x"));
  EXPECT_EQ(boxRect(d).Width(), d.baseWidth());
  d.edtScale->SetText(QStringLiteral("150"));
  EXPECT_EQ(boxRect(d).Width(), d.baseWidth() * 3 / 2);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  d.edtScale->setFocus();
  d.edtScale->selectAll();
  QTest::keyClicks(d.edtScale, QStringLiteral("150"));
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("150"));
  d.edtTop->setFocus();
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("150%"));
  // Centring remembers the position and gives it back when switched off.
  d.edtLeft->SetText(QStringLiteral("1"));
  d.cmbLeftMeasurement->OnChange(d.cmbLeftMeasurement);
  const ol::output::TLayout before = d.layout();
  d.chkCenter->SetChecked(true);
  EXPECT_NE(d.layout().left, before.left);
  d.chkCenter->SetChecked(false);
  EXPECT_DOUBLE_EQ(d.layout().left, before.left);
}

TEST_F(PrintDialog, DraggingACornerKeepsTheCaptureProportions) {
  TPrintWindow d(nullptr, capture(400, 200), false);
  placeFreely(d);
  d.edtScale->SetText(QStringLiteral("100%"));
  const TRect before = boxRect(d);
  ASSERT_TRUE(d.boundingBox()->isSelected());
  EXPECT_EQ(d.cursorAt(QPoint(before.Right, before.Bottom)), crSizeNWSE);
  const QPoint middle((before.Left + before.Right) / 2, (before.Top + before.Bottom) / 2);
  EXPECT_EQ(d.cursorAt(middle), -22);
  // The bottom-right corner: only the horizontal movement counts.
  drag(d, QPoint(before.Right, before.Bottom), QPoint(before.Right + 20, before.Bottom + 70));
  const TRect after = boxRect(d);
  EXPECT_EQ(after.TopLeft(), before.TopLeft());
  EXPECT_EQ(after.Width(), before.Width() + 20);
  EXPECT_EQ(after.Height(), before.Height() + 10);
  EXPECT_NEAR(d.layout().width, after.Width() / d.previewDevice().dPpiX, 1e-9);
  // The body moves the image.
  const QPoint body((after.Left + after.Right) / 2, (after.Top + after.Bottom) / 2);
  drag(d, body, body + QPoint(10, 20));
  EXPECT_EQ(boxRect(d).TopLeft(), TPoint(after.Left + 10, after.Top + 20));
}

TEST_F(PrintDialog, WithCentringTheBoxGrowsAroundTheCentreAndCannotMove) {
  TPrintWindow d(nullptr, capture(400, 200), false);
  d.chkFitToPage->SetChecked(false);
  ASSERT_TRUE(d.chkCenter->Checked());
  d.edtScale->SetText(QStringLiteral("100%"));
  const TRect before = boxRect(d);
  const int centreX = (before.Left + before.Right) / 2;
  const QPoint middle(centreX, (before.Top + before.Bottom) / 2);
  EXPECT_EQ(d.cursorAt(middle), crDefault);
  drag(d, middle, middle + QPoint(25, 25));
  EXPECT_EQ(boxRect(d), before);
  drag(d, QPoint(before.Right, before.Bottom), QPoint(before.Right + 20, before.Bottom));
  const TRect after = boxRect(d);
  EXPECT_GT(after.Width(), before.Width());
  EXPECT_NEAR((after.Left + after.Right) / 2, centreX, 1);
}

TEST_F(PrintDialog, ThePreviewDrawsAtMostFourThousandPixels) {
  // A capture with a two-pixel column at its left edge.
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 2; ++x) image.setPixelColor(x, y, kCaptureColour);
  auto bmp = std::make_unique<TBitmap>();
  bmp->AssignImage(image);
  TPrintWindow d(nullptr, std::move(bmp), false);
  placeFreely(d);
  d.edtScale->SetText(QStringLiteral("10000%"));
  const TRect r = boxRect(d);
  ASSERT_GT(r.Width(), 4000);
  // Stretched to 4000 the column is 20 pixels wide; to the box's width it would be wider.
  const QPoint probe(r.Left + 28, r.Top + 100);
  EXPECT_NE(d.previewPage().pixelColor(probe), kCaptureColour);
  EXPECT_EQ(d.previewPage().pixelColor(QPoint(r.Left + 10, r.Top + 100)), kCaptureColour);
}

TEST_F(PrintDialog, PrintStoresTheLayoutInInchesAndReopensIt) {
  {
    TPrintWindow d(nullptr, capture(400, 300), true);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Print selected documents"));
    EXPECT_EQ(d.btnPrint->Caption(), QStringLiteral("Print documents"));
    placeFreely(d);
    d.cmbLeftMeasurement->SetItemIndex(1);
    d.edtScale->SetText(QStringLiteral("200%"));
    d.btnPrint->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
  }
  // Multi-selection: nothing printed, settings stored in inches.
  EXPECT_FALSE(QFile::exists(pdfPath()));
  EXPECT_EQ(stored("chkFitToPage"), QStringLiteral("0"));
  EXPECT_EQ(stored("chkCenter"), QStringLiteral("0"));
  EXPECT_EQ(stored("edtScale"), QStringLiteral("200%"));
  EXPECT_EQ(stored("cmbLeftMeasurement"), QStringLiteral("1"));
  const double storedWidth = stored("edtWidth").toDouble();
  EXPECT_NEAR(storedWidth, 4.0, 0.05);
  TPrintWindow again(nullptr, capture(400, 300), false);
  EXPECT_FALSE(again.chkFitToPage->Checked());
  EXPECT_NEAR(again.layout().width, storedWidth, 0.03);
  EXPECT_EQ(again.edtScale->Text(), QStringLiteral("200%"));
  // Cancel stores nothing.
  again.edtScale->SetText(QStringLiteral("50%"));
  again.Button3->Click();
  EXPECT_EQ(stored("edtScale"), QStringLiteral("200%"));
}

TEST_F(PrintDialog, TwoPagesPrintedToPdfLandWhereTheLayoutSays) {
  TPrintWindow first(nullptr, capture(400, 300), false);
  TPrintWindow second(nullptr, capture(400, 300, QColor(20, 40, 220)), false);
  TPrinter* printer = Printer();
  printer->SetTitle(QStringLiteral("Ordelune document"));
  printer->BeginDoc();
  first.printPage(printer);
  printer->NewPage();
  second.printPage(printer);
  printer->EndDoc();

  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {pdfPath()});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Ordelune document"))) << text.toStdString();

  // Rasterised at 60 dpi: one sheet pixel is ten printer pixels.
  QProcess raster;
  raster.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdfPath(), out.path() + "/sheet"});
  ASSERT_TRUE(raster.waitForFinished(60000));
  const TRect onDevice = imageRect(
      [&] {
        _TPageDeviceStruct dev;
        const QRect printable = printer->printableRect(), paper = printer->paperRect();
        dev.nWidth = printable.width();
        dev.nHeight = printable.height();
        dev.nOffsetX = printable.left() - paper.left();
        dev.nOffsetY = printable.top() - paper.top();
        dev.dPpiX = dev.dPpiY = 600;
        return dev;
      }(),
      first.margins(), first.layout());
  const QRect expected((onDevice.Left + 150) / 10, (onDevice.Top + 150) / 10, onDevice.Width() / 10,
                       onDevice.Height() / 10);
  const char* sheets[] = {"/sheet-1.png", "/sheet-2.png"};
  const QColor colours[] = {kCaptureColour, QColor(20, 40, 220)};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    QImage sheet(out.path() + QString::fromLatin1(sheets[i]));
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.size(), QSize(510, 660));
    QRect found;
    for (int y = 0; y < sheet.height(); ++y)
      for (int x = 0; x < sheet.width(); ++x) {
        const QColor c = sheet.pixelColor(x, y);
        if (std::abs(c.red() - colours[i].red()) < 40 && std::abs(c.blue() - colours[i].blue()) < 40 &&
            std::abs(c.green() - colours[i].green()) < 40)
          found |= QRect(x, y, 1, 1);
      }
    EXPECT_NEAR(found.left(), expected.left(), 2);
    EXPECT_NEAR(found.top(), expected.top(), 2);
    EXPECT_NEAR(found.width(), expected.width(), 2);
    EXPECT_NEAR(found.height(), expected.height(), 2);
    if (i == 0) saveShot(sheet, QStringLiteral("output-printed-sheet"));
  }
}

TEST_F(PrintDialog, APrinterThatCannotStartTakesTheErrorPath) {
  Printer()->QtPrinter()->setOutputFileName(out.path() + QStringLiteral("/missing/folder/print.pdf"));
  TPrintWindow d(nullptr, capture(100, 100), false);
  EXPECT_THROW(d.btnPrintClick(d.btnPrint), EPrinter);
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_EQ(d.ModalResult(), mrNone);
}

TEST_F(PrintDialog, DialogPictures) {
  TPrintWindow fitted(nullptr, capture(400, 300), false);
  saveShot(&fitted, QStringLiteral("output-print-dialog"));
  TPrintWindow free(nullptr, capture(400, 300), true);
  placeFreely(free);
  free.edtScale->SetText(QStringLiteral("120%"));
  saveShot(&free, QStringLiteral("output-print-dialog-free"));
}
