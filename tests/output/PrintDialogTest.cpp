// The print dialog and its preview: the layout arithmetic, the dialog's
// defaults, units and typing, the preview's numbers and drags, the stored
// "\Printer" settings, pages printed to PDF and read back, and printing to
// a PDF file chosen in Print Setup on a machine without a printer.
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "app/uProgram.h"
#include "base/uPromptDialog.h"
#include "editor/uMainEditor.h"
#include "output/uPrintDialog.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/DialogLayout.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;
using namespace ol::output;

namespace {

// Far enough from white in all three channels that the search on a printed sheet, with its
// tolerance of 40, cannot take paper for the capture.
const QColor kCaptureColour(200, 30, 40);

std::unique_ptr<TBitmap> capture(int w, int h, QColor colour = kCaptureColour) {
  auto bmp = std::make_unique<TBitmap>();
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  bmp->AssignImage(image);
  return bmp;
}

// Printer() is shared by the whole process, so it is reset both before and after a test; otherwise
// one test's page set-up would reach the next. Output goes to a PDF file in a temporary folder
// that is deleted with the fixture.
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
    // Letter is 8.5 x 11 inches. Less a quarter inch on both sides that leaves 8 x 10.5 inches, or
    // 4800 x 6300 printer pixels at 600 dpi, and the expected numbers in the tests below rest on
    // this.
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
    // The shape's edges may come in either order, so they are swapped where needed to keep width
    // and height from being negative.
    TRect r = d.boundingBox()->getMainObject()->getRect();
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    return r;
  }
  // Free placement: neither centred nor fitted.
  static void placeFreely(TPrintWindow& d) {
    // Fitting goes off first, because chkCenter is disabled as long as it is on.
    d.chkFitToPage->SetChecked(false);
    d.chkCenter->SetChecked(false);
  }
  QTemporaryDir out;
};

// A move carries no changed button, while press and release name the left one; buttons is the
// state after the event, hence none on release. The event is delivered before the call returns, so
// a test can read the result on its next line.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// Drags in the preview from one page point to another.
void drag(TPrintWindow& d, QPoint from, QPoint to) {
  QWidget* box = reinterpret_cast<QWidget*>(d.pbPreview);
  // Callers give points on the preview page; the origin turns them into points of the preview
  // control.
  const QPoint o = d.pageOrigin();
  sendMouse(box, QEvent::MouseButtonPress, from + o, Qt::LeftButton);
  // A one-pixel step comes before the long move, so the drag arrives in more than one piece. The
  // tests expect the whole distance from the press point, whatever the steps.
  sendMouse(box, QEvent::MouseMove, from + o + QPoint(1, 0), Qt::LeftButton);
  sendMouse(box, QEvent::MouseMove, to + o, Qt::LeftButton);
  sendMouse(box, QEvent::MouseButtonRelease, to + o, Qt::NoButton);
}

} // namespace

// Units 0 to 4 are inches, centimetres, millimetres, points (72 to the inch, shown without
// decimals: 1.99 x 72 = 143.28 gives "143") and picas (6 to the inch). An index outside this range
// gives the text "Error" and no exception.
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
  // Text that is no number reads as zero.
  EXPECT_EQ(readNumber(QStringLiteral("x")), 0.0);

  _TPageDeviceStruct d;
  d.nWidth = 4800;
  d.nHeight = 6300;
  d.nOffsetX = d.nOffsetY = 150;
  d.dPpiX = d.dPpiY = 600;
  // The default margins are one inch, 600 pixels. Left and top are counted from the sheet's edge,
  // so the 150 pixels of offset come off: 450. Right and bottom are counted back from the
  // printable size: 4800 - 600 = 4200 and 6300 - 600 = 5700.
  EXPECT_EQ(marginRect(d, TMargins{}), TRect(450, 450, 4200, 5700));
  // Left and top of a layout start at the margins, not at the sheet: 450 + 0.5 x 600 = 750 and 450
  // + 1.0 x 600 = 1050.
  EXPECT_EQ(imageRect(d, TMargins{}, TLayout{0.5, 1.0, 2.0, 1.5}), Bounds(750, 1050, 1200, 900));

  // The tighter side decides and the other is cut to whole pixels: 300 x 229 / 400 = 171.75 gives
  // 171. In the third case the height decides: 1000 x 2 / 10 = 200.
  EXPECT_EQ(fitSize(400, 300, 229, 322), TSize(229, 171));
  EXPECT_EQ(fitSize(300, 400, 387, 387), TSize(290, 387));
  EXPECT_EQ(fitSize(1000, 10, 387, 2), TSize(200, 2));
  // An empty picture or a zero base must give zero here and not a division by zero.
  EXPECT_EQ(fitSize(0, 10, 387, 387), TSize(0, 0));
  EXPECT_EQ(scalePercent(150, 75), 200);
  EXPECT_EQ(scalePercent(150, 0), 0);
}

TEST_F(PrintDialog, DefaultsCentreAndFitTheImageBetweenOneInchMargins) {
  TPrintWindow d(nullptr, capture(400, 300), false);
  // Letter at 600 dpi: 4800 x 6300 printable, fitted into 387 and the offset added.
  EXPECT_EQ(d.previewPage().size(), QSize(303, 396));
  // 4800 x 6300 fitted into 387 is 294 x 387, and the offset of 150 shrinks to 9 on both axes,
  // hence 303 x 396. One inch is then 303 x 600 / 4800 = 37.875 preview pixels.
  EXPECT_DOUBLE_EQ(d.previewDevice().dPpiX, 303.0 * 600 / 4800);
  // A capture counts 200 pixels to the inch, so 400 pixels are 2 inches: 75.75 preview pixels, cut
  // to 75. This is the width that stands for 100 %.
  EXPECT_EQ(d.baseWidth(), 75);
  const TRect m = marginRect(d.previewDevice(), d.margins());
  // One inch is cut to 37 preview pixels, which leaves 303 - 37 = 266 on the right and 359 at the
  // bottom.
  EXPECT_EQ(m, TRect(37, 37, 266, 359));
  const TRect r = boxRect(d);
  EXPECT_EQ(r.Width(), 228);
  EXPECT_EQ(r.Height(), 171);
  EXPECT_EQ(r.Left, (m.Width() - 228) / 2 + m.Left);
  // Centred in a height of 322, the box of 171 starts at 151 / 2 + 37 = 112.
  EXPECT_EQ(r.Top, (m.Height() - 171) / 2 + m.Top);
  // 228 x 100 / 75 = 304.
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

// The orientation is read from the printer when a window is built, so the printer is turned
// between the two. A square capture makes plain that the page's shape comes from the printer and
// not from the picture.
TEST_F(PrintDialog, PortraitAndLandscapePagesFillTheirLongSide) {
  TPrintWindow portrait(nullptr, capture(100, 100), false);
  EXPECT_EQ(portrait.previewPage().size(), QSize(303, 396));
  Printer()->QtPrinter()->setPageOrientation(QPageLayout::Landscape);
  TPrintWindow landscape(nullptr, capture(100, 100), false);
  EXPECT_EQ(landscape.previewPage().size(), QSize(396, 303));
}

// A capture of 387 pixels across is drawn from itself, while 2000 x 1000 is reduced to 400 x 200
// with its proportions kept. The test does not pin where between these sizes the reduction begins.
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
  // 0.015 x 37.875 is about 0.57, cut to 0. The percentage divides by this width, so zero needs
  // its own answer.
  EXPECT_EQ(d.baseWidth(), 0);
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("0%"));
  d.chkFitToPage->SetChecked(false);
  // A typed scale cannot take hold either, since any percentage of a zero width is zero; the box
  // goes back to "0%".
  d.edtScale->SetText(QStringLiteral("150%"));
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("0%"));
  // Dragging and centring divide by the capture's sizes too.
  d.chkCenter->SetChecked(false);
  drag(d, QPoint(boxRect(d).Left, boxRect(d).Top), QPoint(60, 90));
  d.chkCenter->SetChecked(true);
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("0%"));
}

// The limit is 100 inches whatever the unit shown, so the same width must come back as 100 in
// inches and 254 in centimetres.
TEST_F(PrintDialog, WidthsAboveOneHundredInchesAreRefused) {
  TPrintWindow d(nullptr, capture(400, 300), false);
  d.show();
  // Typing and focus changes need an active window, so tests that depend on them show the dialog
  // and wait first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  placeFreely(d);
  const struct {
    int unit;
    const char* shown;
  } cases[] = {{0, "100"}, {1, "254"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    // Clears the boxes of the round before, so that the count of one below holds for both rounds.
    ui().reset();
    d.cmbWidthMeasurement->SetItemIndex(c.unit);
    d.edtWidth->setFocus();
    d.edtWidth->selectAll();
    // The answer is queued before the typing, because the box opens in the middle of a key press.
    ui().answerMessageBox(IDOK, QStringLiteral("100x100"));
    // The numbers pass the limit with their last digit: 1 and 15 are allowed, 150 is not. In
    // centimetres 30 is allowed and 300 is about 118 inches. So exactly one box is due.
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

// A unit change has two meanings, and the focus decides. Directly after typing it corrects the
// unit of the number just entered; once another control has had the focus, it keeps the length and
// rewrites the number.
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
  // The handler is called by hand, standing in for a user's choice from the list.
  d.cmbLeftMeasurement->OnChange(d.cmbLeftMeasurement);
  EXPECT_DOUBLE_EQ(d.layout().left, 2.0 / 2.54);

  // Later, after leaving for another control, the shown value is converted.
  d.edtLeft->setFocus();
  // The unit goes back to inches without its handler, so nothing is converted before the new "2"
  // is typed.
  d.cmbLeftMeasurement->SetItemIndex(0);
  d.edtLeft->selectAll();
  QTest::keyClicks(d.edtLeft, QStringLiteral("2"));
  // This stop at another control is what ends the entry; without it the unit change below would
  // read the 2 as centimetres again.
  d.edtTop->setFocus();
  d.cmbLeftMeasurement->setFocus();
  d.cmbLeftMeasurement->SetItemIndex(1);
  d.cmbLeftMeasurement->OnChange(d.cmbLeftMeasurement);
  EXPECT_DOUBLE_EQ(d.layout().left, 2.0);
  // 2 inches x 2.54 = 5.08, while the stored length does not move.
  EXPECT_EQ(d.edtLeft->Text(), QStringLiteral("5.08"));
}

TEST_F(PrintDialog, MarginsScaleAndCentring) {
  TPrintWindow d(nullptr, capture(400, 300), false);
  placeFreely(d);
  // A margins unit change reads the same numbers in the new unit.
  d.cmbMarginsMeasurement->SetItemIndex(1);
  d.cmbMarginsMeasurement->OnChange(d.cmbMarginsMeasurement);
  // Unlike the position after its entry has ended, a margin keeps its number and changes its
  // length: 1 inch becomes 1 cm, about 0.39 inch.
  EXPECT_DOUBLE_EQ(d.margins().left, 1.0 / 2.54);
  // A scale that is no number counts as 100 %; leaving the box adds "%".
  d.edtScale->SetText(QStringLiteral("x"));
  EXPECT_EQ(boxRect(d).Width(), d.baseWidth());
  d.edtScale->SetText(QStringLiteral("150"));
  // Whole-number arithmetic: 75 x 3 / 2 = 112.
  EXPECT_EQ(boxRect(d).Width(), d.baseWidth() * 3 / 2);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  d.edtScale->setFocus();
  d.edtScale->selectAll();
  QTest::keyClicks(d.edtScale, QStringLiteral("150"));
  // The sign is not added while the box has the focus, so it cannot get in the way of typing.
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("150"));
  d.edtTop->setFocus();
  EXPECT_EQ(d.edtScale->Text(), QStringLiteral("150%"));
  // Centring remembers the position and gives it back when switched off.
  d.edtLeft->SetText(QStringLiteral("1"));
  d.cmbLeftMeasurement->OnChange(d.cmbLeftMeasurement);
  // A copy, so the values survive the centring below, which writes a new position into the layout.
  const ol::output::TLayout before = d.layout();
  d.chkCenter->SetChecked(true);
  EXPECT_NE(d.layout().left, before.left);
  d.chkCenter->SetChecked(false);
  EXPECT_DOUBLE_EQ(d.layout().left, before.left);
}

// The capture is 2:1, so a corner drag of 20 to the right must add 10 to the height. The pointer
// also goes 70 down, which would show at once if the vertical way counted.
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
  // The corner opposite the dragged one stays fixed.
  EXPECT_EQ(after.TopLeft(), before.TopLeft());
  EXPECT_EQ(after.Width(), before.Width() + 20);
  EXPECT_EQ(after.Height(), before.Height() + 10);
  // The layout is kept in inches, so the drag has to be turned back from preview pixels: width
  // divided by 37.875.
  EXPECT_NEAR(d.layout().width, after.Width() / d.previewDevice().dPpiX, 1e-9);
  // The body moves the image.
  const QPoint body((after.Left + after.Right) / 2, (after.Top + after.Bottom) / 2);
  drag(d, body, body + QPoint(10, 20));
  EXPECT_EQ(boxRect(d).TopLeft(), TPoint(after.Left + 10, after.Top + 20));
}

TEST_F(PrintDialog, WithCentringTheBoxGrowsAroundTheCentreAndCannotMove) {
  TPrintWindow d(nullptr, capture(400, 200), false);
  d.chkFitToPage->SetChecked(false);
  // Switching off the fitting leaves centring on, which is the state this test needs.
  ASSERT_TRUE(d.chkCenter->Checked());
  d.edtScale->SetText(QStringLiteral("100%"));
  const TRect before = boxRect(d);
  const int centreX = (before.Left + before.Right) / 2;
  const QPoint middle(centreX, (before.Top + before.Bottom) / 2);
  EXPECT_EQ(d.cursorAt(middle), crDefault);
  // A drag of the body has to change nothing at all, not even by a pixel.
  drag(d, middle, middle + QPoint(25, 25));
  EXPECT_EQ(boxRect(d), before);
  drag(d, QPoint(before.Right, before.Bottom), QPoint(before.Right + 20, before.Bottom));
  const TRect after = boxRect(d);
  EXPECT_GT(after.Width(), before.Width());
  // Halving whole numbers can move the computed centre by one pixel, hence the tolerance.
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
  // 100 times the base width of 75 is about 7500 pixels, well past the limit. Drawn that wide, the
  // two columns of 400 would cover about 37 pixels.
  d.edtScale->SetText(QStringLiteral("10000%"));
  const TRect r = boxRect(d);
  ASSERT_GT(r.Width(), 4000);
  // Stretched to 4000 the column is 20 pixels wide; to the box's width it would be wider.
  const QPoint probe(r.Left + 28, r.Top + 100);
  // Pixel 28 tells the two cases apart: it lies outside a column of 20 pixels but inside one of
  // 37. Pixel 10 lies inside both and proves that the picture was drawn there at all.
  EXPECT_NE(d.previewPage().pixelColor(probe), kCaptureColour);
  EXPECT_EQ(d.previewPage().pixelColor(QPoint(r.Left + 10, r.Top + 100)), kCaptureColour);
}

TEST_F(PrintDialog, PrintStoresTheLayoutInInchesAndReopensIt) {
  {
    // The dialog lives in its own block, so it is gone before the next one opens and the values
    // read there can come only from the stored settings.
    TPrintWindow d(nullptr, capture(400, 300), true);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Print selected documents"));
    EXPECT_EQ(d.btnPrint->Caption(), QStringLiteral("Print documents"));
    placeFreely(d);
    // Only the unit's index changes here. It is stored beside the number, which stays in inches.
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
  // 200 % of 2 inches. One preview pixel is about 0.026 inch, and the tolerances here and at the
  // reopening leave room for that rounding.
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
  // The title is set before BeginDoc because the document is created there; pdfinfo has to find it
  // in the file.
  printer->SetTitle(QStringLiteral("Ordelune document"));
  // BeginDoc already opens the first sheet, so two pages need one NewPage between them. EndDoc
  // must come before pdfinfo runs, as the PDF is complete only then.
  printer->BeginDoc();
  first.printPage(printer);
  printer->NewPage();
  second.printPage(printer);
  printer->EndDoc();

  QProcess info;
  // The tools pdfinfo and pdftoppm have to be installed on the test machine; without them the
  // waits below fail.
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
  // The expected place comes from the same layout function, fed with the rectangles the printer
  // itself reports, so this checks that printPage puts the picture where the layout says.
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
  // The rectangle starts at the printable area and the sheet at the paper's edge, so 150 is added
  // before dividing by 600 / 60 = 10.
  const QRect expected((onDevice.Left + 150) / 10, (onDevice.Top + 150) / 10, onDevice.Width() / 10,
                       onDevice.Height() / 10);
  const char* sheets[] = {"/sheet-1.png", "/sheet-2.png"};
  const QColor colours[] = {kCaptureColour, QColor(20, 40, 220)};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    QImage sheet(out.path() + QString::fromLatin1(sheets[i]));
    ASSERT_FALSE(sheet.isNull());
    // 8.5 x 60 by 11 x 60: the whole paper, not just its printable part.
    EXPECT_EQ(sheet.size(), QSize(510, 660));
    QRect found;
    for (int y = 0; y < sheet.height(); ++y)
      for (int x = 0; x < sheet.width(); ++x) {
        const QColor c = sheet.pixelColor(x, y);
        // The tolerance allows for smoothing and compression. The two captures differ by 180 in
        // red and in blue, so a page printed in the wrong order is not found.
        if (std::abs(c.red() - colours[i].red()) < 40 && std::abs(c.blue() - colours[i].blue()) < 40 &&
            std::abs(c.green() - colours[i].green()) < 40)
          found |= QRect(x, y, 1, 1);
      }
    // Two sheet pixels are 20 printer pixels, a thirtieth of an inch.
    EXPECT_NEAR(found.left(), expected.left(), 2);
    EXPECT_NEAR(found.top(), expected.top(), 2);
    EXPECT_NEAR(found.width(), expected.width(), 2);
    EXPECT_NEAR(found.height(), expected.height(), 2);
    if (i == 0) saveShot(sheet, QStringLiteral("output-printed-sheet"));
  }
}

TEST_F(PrintDialog, APrinterThatCannotStartTakesTheErrorPath) {
  // The folder does not exist, so the PDF cannot be created and the print job fails at its start.
  Printer()->QtPrinter()->setOutputFileName(out.path() + QStringLiteral("/missing/folder/print.pdf"));
  TPrintWindow d(nullptr, capture(100, 100), false);
  // The handler is called directly, so that the exception reaches this check.
  EXPECT_THROW(d.btnPrintClick(d.btnPrint), EPrinter);
  EXPECT_FALSE(Printer()->Printing());
  // No result is set, which leaves the dialog open after the failure.
  EXPECT_EQ(d.ModalResult(), mrNone);
}

// The dialog as it shows, for one capture fitted to the page and centred,
// and for several placed freely (the wider Print button, and the hint on
// using the mouse): every control inside the dialog and over no other, the
// preview, the three groups and the buttons shown. Saved for a person to
// look at.
TEST_F(PrintDialog, DialogPictures) {
  const QStringList always{QStringLiteral("pbPreview"), QStringLiteral("grpPosition"), QStringLiteral("grpSize"),
                           QStringLiteral("grpMargins"), QStringLiteral("btnPrint"), QStringLiteral("Button2"),
                           QStringLiteral("Button3")};
  // The hints on using the mouse belong to free placement, so below they must be visible in one
  // round and hidden in the other.
  const QStringList hint{QStringLiteral("labHint1"), QStringLiteral("labHint2")};
  for (bool several : {false, true}) {
    SCOPED_TRACE(several ? "several placed freely" : "one fitted");
    TPrintWindow d(nullptr, capture(400, 300), several);
    if (several) {
      placeFreely(d);
      d.edtScale->SetText(QStringLiteral("120%"));
    }
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    saveShot(&d, several ? QStringLiteral("output-print-dialog-free") : QStringLiteral("output-print-dialog"));
    // The layout helpers return their findings as text, so an empty string means none and a
    // failure prints what is wrong.
    EXPECT_EQ(dialogLayoutProblems(&d), "");
    EXPECT_EQ(controlsNotAsShown(&d, always, true), "") << "not shown";
    EXPECT_EQ(controlsNotAsShown(&d, hint, several), "") << (several ? "not shown" : "shown");
  }
}

namespace {

// The program with one page, on a machine without a system printer: Qt's
// printer then starts as a PDF printer with no file (where the machine has
// printers, they are taken out of the road the same way).
class PrintingWithoutAPrinter : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    resetPrinter();
    Printer()->QtPrinter()->setOutputFormat(QPrinter::PdfFormat);
    // The missing file name is what makes Print find no printer, so the tests would prove nothing
    // if a name were left from before.
    ASSERT_TRUE(Printer()->QtPrinter()->outputFileName().isEmpty());
    ASSERT_TRUE(ensureProgram());
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->AssignImage(quarters());
    ASSERT_NE(
        _pProgram->captureToEditor(QStringLiteral("page"), nullptr, std::move(bitmap), QString(), QString(), false),
        nullptr);
    _pMainEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_pMainEditor));
  }
  void TearDown() override {
    resetPrinter();
    CoreTest::TearDown();
  }

  // A capture of four coloured quarters, so that a page printed turned,
  // mirrored or cut shows.
  static QImage quarters() {
    // Twice as wide as high, which the sheet is checked for later. The quarter comes from
    // whole-number division: x = 119 gives 238 / 240 = 0 and x = 120 gives 1.
    QImage image(240, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        image.setPixelColor(x, y, quarterColour(x * 2 / image.width(), y * 2 / image.height()));
    return image;
  }
  static QColor quarterColour(int column, int row) {
    const QColor colours[2][2] = {{QColor(200, 30, 40), QColor(20, 40, 220)},
                                  {QColor(30, 160, 60), QColor(230, 200, 20)}};
    // Row first, then column: column 1 of row 0 is the blue at the top right.
    return colours[row][column];
  }

  // The next Print Setup: the user picks "Print to File (PDF)" from the
  // printer list, types the file's name and clicks the dialog's Print.
  void onSetupPrintToFile(const QString& file) {
    // This only queues the handler, which runs when Setup opens, long after this function has
    // returned; so the file name is captured by value.
    ui().onModal(QStringLiteral("PrinterSetupDialog"), [file](QWidget* w) {
      auto* dialog = qobject_cast<QPrintDialog*>(w);
      EXPECT_TRUE(dialog) << "Qt's print dialog";
      if (!dialog) return mrCancel;
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print Setup"));
      dialog->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
      auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      EXPECT_TRUE(printers && name && buttons);
      // The checks above do not stop a lambda that returns a value, so it leaves by itself before
      // using a null pointer.
      if (!printers || !name || !buttons) return mrCancel;
      const int toFile = printers->findText(QStringLiteral("Print to File (PDF)"));
      EXPECT_GE(toFile, 0);
      printers->setFocus();
      // End goes to the last entry of the list; the next line makes sure that this is the PDF one.
      QTest::keyClick(printers, Qt::Key_End);
      EXPECT_EQ(printers->currentIndex(), toFile);
      name->setFocus();
      // Selects the name already in the field, so that the typed path replaces it and is not added
      // to it.
      QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(name, file);
      saveShot(dialog, QStringLiteral("output-print-setup-to-file"));
      QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
      dialog->hide();
      return dialog->result() == QDialog::Accepted ? mrOk : mrCancel;
    });
  }

  QTemporaryDir out;
};

} // namespace

// The dialogs nest: the click in the editor opens the print dialog, whose handler opens the box
// and then Print Setup, and the success prompt follows the second Print. All handlers are
// therefore queued before that first click.
TEST_F(PrintingWithoutAPrinter, APdfFileChosenInPrintSetupIsPrintedAlsoAfterAPrintThatFoundNoPrinter) {
  const QString pdf = out.path() + QStringLiteral("/printed page.pdf");
  ui().onModal(QStringLiteral("PrintWindow"), [&](QWidget* w) {
    auto* d = static_cast<TPrintWindow*>(w);
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    // Print with nothing to print on: what to do instead, and the dialog stays.
    ui().answerMessageBox(IDOK, QStringLiteral("No printer is installed"));
    QTest::mouseClick(d->btnPrint, Qt::LeftButton);
    EXPECT_EQ(d->ModalResult(), mrNone);
    EXPECT_FALSE(Printer()->Printing());
    // Print Setup: to a PDF file (below); then Print.
    QTest::mouseClick(d->Button2, Qt::LeftButton);
    saveShot(d, QStringLiteral("output-print-dialog-after-setup"));
    QTest::mouseClick(d->btnPrint, Qt::LeftButton);
    d->hide();
    return d->ModalResult();
  });
  onSetupPrintToFile(pdf);
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget* w) {
    auto* prompt = qobject_cast<TPromptDialog*>(w);
    EXPECT_TRUE(prompt);
    if (!prompt) return mrCancel;
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Printed successfully"));
    // "No": the editor stays.
    QTest::mouseClick(prompt->visibleButtons().back(), Qt::LeftButton);
    return prompt->ModalResult();
  });
  // The click returns after all the dialogs have closed, so everything below looks at the finished
  // run.
  QTest::mouseClick(_pMainEditor->btnPrint, Qt::LeftButton);
  // Nothing left over means that each scripted dialog really came up.
  EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  const UiCall noPrinter = ui().messageBoxes()[0];
  EXPECT_EQ(noPrinter.text, QStringLiteral("No printer is installed.\r\nTo print into a PDF file instead, click "
                                           "\"Setup...\"\r\nand choose \"Print to File (PDF)\"."));
  EXPECT_EQ(noPrinter.caption, QStringLiteral("Print"));
  EXPECT_EQ(noPrinter.flags, MB_OK | MB_ICONWARNING);
  saveMessageBoxShot(noPrinter.text, noPrinter.caption, noPrinter.flags, QStringLiteral("output-print-no-printer"));

  ASSERT_TRUE(QFile::exists(pdf));
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {pdf});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << text.toStdString();

  // The sheet at 100 dpi: the capture, fitted and centred, quarter by quarter.
  QProcess raster;
  // With -singlefile the picture is named sheet.png, without a page number.
  raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), pdf, out.path() + QStringLiteral("/sheet")});
  ASSERT_TRUE(raster.waitForFinished(60000));
  const QImage sheet(out.path() + QStringLiteral("/sheet.png"));
  ASSERT_FALSE(sheet.isNull());
  saveShot(sheet, QStringLiteral("output-printed-to-file-sheet"));
  // Grows to the rectangle around all pixels darker than near-white. Even the yellow quarter has a
  // grey value of about 182, so all four quarters count.
  QRect inked;
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x)
      if (qGray(sheet.pixel(x, y)) < 245) inked |= QRect(x, y, 1, 1);
  ASSERT_FALSE(inked.isEmpty());
  // Fitted between one-inch margins: the capture's proportions, across
  // most of the sheet's width.
  EXPECT_NEAR(double(inked.width()) / inked.height(), 2.0, 0.03);
  // Between one-inch margins a Letter sheet leaves 6.5 of 8.5 inches, about 76 %, so two thirds
  // holds with room to spare and also for A4.
  EXPECT_GE(inked.width(), sheet.width() * 2 / 3);
  // The capture is enlarged smoothly and kept compressed in the file: along
  // its seams and edges the colours blend over two capture pixels.
  const int blend = inked.width() * 2 / quarters().width() + 1;
  int wrong = 0;
  for (int y = 0; y < inked.height(); ++y)
    for (int x = 0; x < inked.width(); ++x) {
      // Doubled before the subtraction, so that a seam lying between two pixels is not lost: at a
      // width of 650, x = 320 is |640 - 650| / 2 = 5 away and is skipped when blend is 6.
      const int fromSeamX = std::abs(2 * x - inked.width()) / 2, fromSeamY = std::abs(2 * y - inked.height()) / 2;
      if (std::min({x, y, inked.width() - 1 - x, inked.height() - 1 - y, fromSeamX, fromSeamY}) < blend) continue;
      // The same division as in quarters(), now over the printed size, so a turned or mirrored
      // page has the wrong colour in whole quarters.
      const QColor want = quarterColour(x * 2 / inked.width(), y * 2 / inked.height());
      const QColor got = sheet.pixelColor(inked.topLeft() + QPoint(x, y));
      if (std::abs(got.red() - want.red()) > 30 || std::abs(got.green() - want.green()) > 30 ||
          std::abs(got.blue() - want.blue()) > 30)
        ++wrong;
    }
  // With the blended strips left out, not one pixel may be off by more than 30 in a channel.
  EXPECT_EQ(wrong, 0);
}
