// The print dialog: one rendered capture laid out on a printer page. The
// layout is four numbers in inches (left and top measured from the margins,
// width and height) plus the page margins; the boxes show them in one of
// five units each. The left half is a preview of the page in which a
// rectangle annotation stands for the image: dragging it moves the image,
// dragging a corner resizes it in the capture's proportions. The settings
// are stored in "\Printer" when Print is pressed. In multi-selection mode
// Print only stores them, and the output dispatcher prints every page with
// them (printPage on a dialog that is never shown).
//
// Every division by the capture's size in preview pixels is guarded: a
// capture so narrow that it has no size there shows 0 % instead of failing.
#pragma once
#include "annotation/uGraphUtils.h"
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Types.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

class QPainter;
class TBitmap;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPrinter;
class TQKShape;
class TPrintPreviewBox;

// A drawing surface: printable size, paper size and the printable area's
// offset on the paper (device pixels), scales, and pixels per inch.
struct _TPageDeviceStruct {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nPhysicalWidth = 0;
  int32_t nPhysicalHeight = 0;
  int32_t nOffsetX = 0;
  int32_t nOffsetY = 0;
  double dScaleX = 0.0;
  double dScaleY = 0.0;
  double dPpiX = 0.0;
  double dPpiY = 0.0;
};

namespace ol::output {

// The units of every unit list: 0 "in", 1 "cm", 2 "mm", 3 "pt", 4 "pc".
// Any other index counts one unit per inch.
double unitsPerInch(int unit);
// "0.00" of the value in the unit ("pt" a truncated whole number); "Error"
// for an unknown unit.
QString formatInUnit(double inches, int unit);
// The text as a floating-point number; 0.0 when it is none.
double readNumber(const QString& text);

struct TMargins {
  double left = 1.0, top = 1.0, right = 1.0, bottom = 1.0; // inches
};
struct TLayout {
  double left = 0.0, top = 0.0, width = 0.0, height = 0.0; // inches
};

// The margin rectangle in the device's pixels.
TRect marginRect(const _TPageDeviceStruct& device, const TMargins& margins);
// The image's rectangle in the device's pixels.
TRect imageRect(const _TPageDeviceStruct& device, const TMargins& margins, const TLayout& layout);
// The scale in percent a box width shows against the base width; 0 for a
// base width of 0.
int scalePercent(int boxWidth, int baseWidth);

} // namespace ol::output

class TPrintWindow : public TForm {
  Q_OBJECT
public:
  // Takes the rendered page (the dialog owns it from now on), loads the
  // stored settings and builds the preview.
  TPrintWindow(QWidget* owner, std::unique_ptr<TBitmap> page, bool multiSelection);
  ~TPrintWindow() override;

  // Draws the page with the current layout on the printer's current sheet.
  // The caller owns the print job.
  void printPage(TPrinter* printer);

  // The layout in inches and the margins.
  const ol::output::TLayout& layout() const { return strLayout; }
  const ol::output::TMargins& margins() const { return strMargins; }
  const _TPageDeviceStruct& previewDevice() const { return strPreviewDevice; }
  int baseWidth() const { return nBaseWidth; }
  int baseHeight() const { return nBaseHeight; }
  // The preview page as last drawn, and its origin in the paint box.
  const QImage& previewPage() const { return imgPreviewPage; }
  QPoint pageOrigin() const;
  // The capture as the preview draws it: the reduced copy, or the page.
  const QImage& previewSource() const;
  bool hasReducedPreviewSource() const { return !imgPreviewSource.isNull(); }
  TQKShape* boundingBox() const { return pBoundingBox.get(); }

  void setupPreview();
  void redraw();
  void showPosition();
  void showSize();
  void centreBox();
  void placeBoundingBox();
  void readGeometryFromBox();
  void updateControlStates();

  // Handlers, as the controls call them.
  void edtPositionChange(TObject* sender);
  void cmbMeasurementChange(TObject* sender);
  void onSizeChange(TObject* sender);
  void cmbExtMeasurementChange(TObject* sender);
  void onElementExit(QWidget* left, QWidget* entered);
  void cmbMarginsMeasurementChange(TObject* sender);
  void edtTopMarginChange(TObject* sender);
  void edtScaleChange(TObject* sender);
  void edtScaleExit(TObject* sender);
  void chkCenterClick(TObject* sender);
  void chkFitToPageClick(TObject* sender);
  void chkShowBoundingBoxClick(TObject* sender);
  void btnPrintClick(TObject* sender);
  void Button2Click(TObject* sender);

  // Preview mouse handling (page points relative to the preview page).
  void previewMouseDown(QPoint pagePoint);
  void previewDragOver(QPoint pagePoint);
  void previewEndDrag();
  // The cursor the preview shows at a page point.
  TCursor cursorAt(QPoint pagePoint) const;

  std::unique_ptr<TRegistryOptions> pRegistryOptions;

  TPrintPreviewBox* pbPreview;
  TGroupBox* grpPosition;
  TLabel* lblTop;
  TEdit* edtTop;
  TComboBox* cmbTopMeasurement;
  TLabel* lblLeft;
  TEdit* edtLeft;
  TComboBox* cmbLeftMeasurement;
  TCheckBox* chkCenter;
  TGroupBox* grpSize;
  TLabel* lblScale;
  TEdit* edtScale;
  TCheckBox* chkFitToPage;
  TLabel* lblHeight;
  TEdit* edtHeight;
  TComboBox* cmbHeightMeasurement;
  TLabel* lblWidth;
  TEdit* edtWidth;
  TComboBox* cmbWidthMeasurement;
  TCheckBox* chkShowBoundingBox;
  TGroupBox* grpMargins;
  TLabel* lblTopMargin;
  TEdit* edtTopMargin;
  TLabel* lblBottomMargin;
  TEdit* edtBottomMargin;
  TLabel* lblLeftMargin;
  TEdit* edtLeftMargin;
  TLabel* lblRightMargin;
  TEdit* edtRightMargin;
  TLabel* lblUnits;
  TComboBox* cmbMarginsMeasurement;
  TLabel* labHint1;
  TLabel* labHint2;
  TButton* btnPrint;
  TButton* Button2; // Setup...
  TButton* Button3; // Cancel

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  friend class TPrintPreviewBox;
  void buildControls();
  void FormCreate();
  void FormDestroy();
  void createBoundingBox();
  void preparePreviewSource();
  void sizePreviewPage(int printableWidth, int printableHeight, int offsetX, int offsetY);
  void drawPreviewPage();
  void drawPrinterPage(QPainter& painter, const _TPageDeviceStruct& device);
  void fitToPage();
  void readMargins();
  void applySizeEdit(TEdit* edit, TComboBox* unitList, bool isWidth);
  void forgetSavedPosition();

  bool bLeftEdited = false, bTopEdited = false, bHeightEdited = false, bWidthEdited = false;
  bool bUpdating = false;
  const bool bMultiSelection;
  std::unique_ptr<TQKShape> pBoundingBox;
  std::unique_ptr<TBitmap> pPage;
  ol::output::TLayout strLayout;
  double dSavedLeft = -9999999.0, dSavedTop = -9999999.0;
  int nBaseWidth = 0, nBaseHeight = 0;
  ol::output::TMargins strMargins;
  QImage imgPreviewPage;
  QImage imgPreviewSource;
  QPoint ptDragStart;
  bool bDragging = false;
  _TPageDeviceStruct strPreviewDevice;
  // The application's focus changes reach the window until its destructor
  // begins: its controls are destroyed after it, and one that had the focus
  // passes it on while the window is no longer whole.
  QMetaObject::Connection focusWatch;
};
