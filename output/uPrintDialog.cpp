#include "output/uPrintDialog.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "base/uVornikapOptions.h"
#include "output/uOutputDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace ol::output {

namespace {
constexpr double kInchPerPixel = 0.005; // 100 %: 200 capture pixels an inch
constexpr double kNoPosition = -9999999.0;
constexpr int kPreviewSide = 417;
constexpr int kPreviewPageSide = kPreviewSide - 30;
constexpr int kPreviewSourceSide = 400;
constexpr int kDrawLimit = 4000;
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kGrey(0x80, 0x80, 0x80);

int truncInt(double v) { return static_cast<int>(v); }
double safeDiv(double a, double b) { return b == 0.0 ? 0.0 : a / b; }
// The general floating-point text: up to 15 significant digits.
QString floatToStr(double v) { return QString::number(v, 'g', 15); }
} // namespace

double unitsPerInch(int unit) {
  switch (unit) {
  case 0: return 1.0;
  case 1: return 2.54;
  case 2: return 25.4;
  case 3: return 72.0;
  case 4: return 6.0;
  default: return 1.0;
  }
}

QString formatInUnit(double inches, int unit) {
  if (unit < 0 || unit > 4) return QStringLiteral("Error");
  const double v = inches * unitsPerInch(unit);
  if (unit == 3) return QString::number(truncInt(v));
  return QString::number(v, 'f', 2);
}

double readNumber(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

TRect marginRect(const _TPageDeviceStruct& d, const TMargins& m) {
  return TRect(truncInt(m.left * d.dPpiX) - d.nOffsetX, truncInt(m.top * d.dPpiY) - d.nOffsetY,
               d.nWidth - truncInt(m.right * d.dPpiX), d.nHeight - truncInt(m.bottom * d.dPpiY));
}

TRect imageRect(const _TPageDeviceStruct& d, const TMargins& margins, const TLayout& l) {
  const TRect m = marginRect(d, margins);
  const int x = truncInt(l.left * d.dPpiX + m.Left), y = truncInt(l.top * d.dPpiY + m.Top);
  return Bounds(x, y, truncInt(l.width * d.dPpiX), truncInt(l.height * d.dPpiY));
}

int scalePercent(int boxWidth, int baseWidth) { return baseWidth == 0 ? 0 : boxWidth * 100 / baseWidth; }

} // namespace ol::output

using namespace ol::output;

// The preview's paint box: paints the preview page centred on silver and
// turns the mouse into the dialog's preview calls. A drag starts once the
// mouse has moved a pixel with the button down; Qt keeps sending the moves
// here while the button is held, also outside the box.
class TPrintPreviewBox : public QWidget, public TControl {
public:
  explicit TPrintPreviewBox(TPrintWindow* owner) : QWidget(owner), TControl(this), pOwner(owner) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), kSilver);
    p.drawImage(pOwner->pageOrigin(), pOwner->previewPage());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    ol::vcl::runGuarded([&] {
      ptPress = event->position().toPoint();
      pOwner->previewMouseDown(pagePoint(event));
      bPending = pOwner->pBoundingBox->isMoving() || pOwner->pBoundingBox->getActiveGrabId() >= 0;
    });
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    ol::vcl::runGuarded([&] {
      const QPoint p = pagePoint(event);
      if (bPending && (event->buttons() & Qt::LeftButton) &&
          (event->position().toPoint() - ptPress).manhattanLength() >= 1) {
        bPending = false;
        pOwner->bDragging = true;
      }
      if (pOwner->bDragging)
        pOwner->previewDragOver(p);
      else
        setCursor(Screen->Cursors(pOwner->cursorAt(p)));
    });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    ol::vcl::runGuarded([&] {
      bPending = false;
      if (pOwner->bDragging) {
        pOwner->bDragging = false;
        pOwner->previewEndDrag();
      } else {
        pOwner->pBoundingBox->endDrag();
      }
    });
  }

private:
  QPoint pagePoint(QMouseEvent* event) const { return event->position().toPoint() - pOwner->pageOrigin(); }
  TPrintWindow* pOwner;
  QPoint ptPress;
  bool bPending = false;
};

namespace {
template <class T> T* make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  return makeControl<T>(parent, QString::fromLatin1(name), left, top, width, height);
}

TComboBox* unitList(QWidget* parent, const char* name, int left, int top) {
  auto* c = make<TComboBox>(parent, name, left, top, 60, 22);
  c->SetStyle(csDropDownList);
  c->SetItems({QStringLiteral("in"), QStringLiteral("cm"), QStringLiteral("mm"), QStringLiteral("pt"),
               QStringLiteral("pc")});
  c->SetItemIndex(0);
  return c;
}
} // namespace

TPrintWindow::TPrintWindow(QWidget* owner, std::unique_ptr<TBitmap> page, bool multiSelection)
    : TForm(owner), bMultiSelection(multiSelection), pPage(std::move(page)) {
  setObjectName(QStringLiteral("PrintWindow"));
  SetCaption(QStringLiteral("Print"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(762, 492);
  if (!pPage) pPage = std::make_unique<TBitmap>();
  buildControls();
  OnShow = [this](TObject*) { setWindowIcon(smallDialogIcon()); };
  focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (!old || !isAncestorOf(old)) return;
    ol::vcl::runGuarded([&] {
      if (old == edtScale) edtScaleExit(edtScale);
      onElementExit(old, now);
    });
  });
  FormCreate();
}

TPrintWindow::~TPrintWindow() {
  disconnect(focusWatch);
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
}

void TPrintWindow::buildControls() {
  pbPreview = new TPrintPreviewBox(this);
  pbPreview->SetName(QStringLiteral("pbPreview"));
  pbPreview->SetBounds(14, 16, kPreviewSide, kPreviewSide);

  const int x = 446, w = 302;
  grpPosition = make<TGroupBox>(this, "grpPosition", x, 10, w, 110);
  grpPosition->SetCaption(QStringLiteral(" Position "));
  lblTop = makeLabel(grpPosition, QStringLiteral("lblTop"), QStringLiteral("Top:"), 12, 27);
  edtTop = make<TEdit>(grpPosition, "edtTop", 70, 23, 100, 21);
  edtTop->SetHint(QStringLiteral("Position of the Top of the document"));
  cmbTopMeasurement = unitList(grpPosition, "cmbTopMeasurement", 178, 23);
  lblLeft = makeLabel(grpPosition, QStringLiteral("lblLeft"), QStringLiteral("Left:"), 12, 55);
  edtLeft = make<TEdit>(grpPosition, "edtLeft", 70, 51, 100, 21);
  edtLeft->SetHint(QStringLiteral("Position of the Left of the document"));
  cmbLeftMeasurement = unitList(grpPosition, "cmbLeftMeasurement", 178, 51);
  chkCenter = make<TCheckBox>(grpPosition, "chkCenter", 12, 82, 200, 17);
  chkCenter->SetCaption(QStringLiteral("Center Image"));
  chkCenter->SetChecked(true);

  grpSize = make<TGroupBox>(this, "grpSize", x, 126, w, 138);
  grpSize->SetCaption(QStringLiteral(" Size "));
  lblScale = makeLabel(grpSize, QStringLiteral("lblScale"), QStringLiteral("Scale:"), 12, 27);
  edtScale = make<TEdit>(grpSize, "edtScale", 70, 23, 100, 21);
  edtScale->SetText(QStringLiteral("100%"));
  chkFitToPage = make<TCheckBox>(grpSize, "chkFitToPage", 178, 25, 110, 17);
  chkFitToPage->SetCaption(QStringLiteral("Fit to page"));
  chkFitToPage->SetChecked(true);
  lblHeight = makeLabel(grpSize, QStringLiteral("lblHeight"), QStringLiteral("Height:"), 12, 55);
  edtHeight = make<TEdit>(grpSize, "edtHeight", 70, 51, 100, 21);
  cmbHeightMeasurement = unitList(grpSize, "cmbHeightMeasurement", 178, 51);
  lblWidth = makeLabel(grpSize, QStringLiteral("lblWidth"), QStringLiteral("Width:"), 12, 83);
  edtWidth = make<TEdit>(grpSize, "edtWidth", 70, 79, 100, 21);
  cmbWidthMeasurement = unitList(grpSize, "cmbWidthMeasurement", 178, 79);
  chkShowBoundingBox = make<TCheckBox>(grpSize, "chkShowBoundingBox", 12, 110, 200, 17);
  chkShowBoundingBox->SetCaption(QStringLiteral("Show bounding Box"));
  chkShowBoundingBox->SetChecked(true);

  grpMargins = make<TGroupBox>(this, "grpMargins", x, 270, w, 110);
  grpMargins->SetCaption(QStringLiteral(" Margins "));
  lblTopMargin = makeLabel(grpMargins, QStringLiteral("lblTopMargin"), QStringLiteral("Top"), 12, 27);
  edtTopMargin = make<TEdit>(grpMargins, "edtTopMargin", 70, 23, 60, 21);
  lblBottomMargin = makeLabel(grpMargins, QStringLiteral("lblBottomMargin"), QStringLiteral("Bottom"), 150, 27);
  edtBottomMargin = make<TEdit>(grpMargins, "edtBottomMargin", 210, 23, 60, 21);
  lblLeftMargin = makeLabel(grpMargins, QStringLiteral("lblLeftMargin"), QStringLiteral("Left"), 12, 55);
  edtLeftMargin = make<TEdit>(grpMargins, "edtLeftMargin", 70, 51, 60, 21);
  lblRightMargin = makeLabel(grpMargins, QStringLiteral("lblRightMargin"), QStringLiteral("Right"), 150, 55);
  edtRightMargin = make<TEdit>(grpMargins, "edtRightMargin", 210, 51, 60, 21);
  for (TEdit* e : {edtTopMargin, edtBottomMargin, edtLeftMargin, edtRightMargin}) {
    e->SetText(QStringLiteral("1"));
    e->OnChange = [this](TObject* s) { edtTopMarginChange(s); };
  }
  lblUnits = makeLabel(grpMargins, QStringLiteral("lblUnits"), QStringLiteral("Units:"), 12, 83);
  cmbMarginsMeasurement = unitList(grpMargins, "cmbMarginsMeasurement", 70, 79);

  labHint1 = makeLabel(this, QStringLiteral("labHint1"), QStringLiteral("Hint:"), x, 392);
  QFont bold = labHint1->font();
  bold.setBold(true);
  labHint1->setFont(bold);
  labHint1->SetCaption(labHint1->Caption());
  labHint2 = make<TLabel>(this, "labHint2", x + 36, 392, w - 36, 32);
  labHint2->SetAutoSize(false);
  labHint2->SetWordWrap(true);
  labHint2->SetCaption(QStringLiteral("Use mouse to customize the size and position of the document"));

  btnPrint = make<TButton>(this, "btnPrint", 511, 452, 75, 25);
  btnPrint->SetCaption(QStringLiteral("&Print"));
  btnPrint->SetHint(QStringLiteral("Print capture"));
  btnPrint->SetDefault(true);
  btnPrint->OnClick = [this](TObject* s) { btnPrintClick(s); };
  Button2 = make<TButton>(this, "Button2", 592, 452, 75, 25);
  Button2->SetCaption(QStringLiteral("&Setup..."));
  Button2->SetHint(QStringLiteral("Setup printer"));
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
  Button3 = make<TButton>(this, "Button3", 673, 452, 75, 25);
  Button3->SetCaption(QStringLiteral("&Cancel"));
  Button3->SetCancel(true);
  Button3->SetModalResult(mrCancel);

  edtLeft->OnChange = [this](TObject* s) { edtPositionChange(s); };
  edtTop->OnChange = [this](TObject* s) { edtPositionChange(s); };
  cmbLeftMeasurement->OnChange = [this](TObject* s) { cmbMeasurementChange(s); };
  cmbTopMeasurement->OnChange = [this](TObject* s) { cmbMeasurementChange(s); };
  edtWidth->OnChange = [this](TObject* s) { onSizeChange(s); };
  edtHeight->OnChange = [this](TObject* s) { onSizeChange(s); };
  cmbWidthMeasurement->OnChange = [this](TObject* s) { cmbExtMeasurementChange(s); };
  cmbHeightMeasurement->OnChange = [this](TObject* s) { cmbExtMeasurementChange(s); };
  cmbMarginsMeasurement->OnChange = [this](TObject* s) { cmbMarginsMeasurementChange(s); };
  edtScale->OnChange = [this](TObject* s) { edtScaleChange(s); };
  chkCenter->OnClick = [this](TObject* s) { chkCenterClick(s); };
  chkFitToPage->OnClick = [this](TObject* s) { chkFitToPageClick(s); };
  chkShowBoundingBox->OnClick = [this](TObject* s) { chkShowBoundingBoxClick(s); };
}

void TPrintWindow::FormCreate() {
  bUpdating = true;
  preparePreviewSource();
  pRegistryOptions = std::make_unique<TRegistryOptions>(this, settingsRoot() + QStringLiteral("\\Printer"));
  pRegistryOptions->load();
  createBoundingBox();
  if (chkCenter->Checked()) {
    strLayout.left = strLayout.top = 0.0;
  } else {
    strLayout.left = readNumber(edtLeft->Text());
    strLayout.top = readNumber(edtTop->Text());
  }
  if (chkFitToPage->Checked()) {
    strLayout.width = kInchPerPixel * pPage->Width();
    strLayout.height = kInchPerPixel * pPage->Height();
  } else {
    strLayout.width = readNumber(edtWidth->Text());
    strLayout.height = readNumber(edtHeight->Text());
  }
  setupPreview();
  // Showing the size below writes the scale of the stored width.
  const QString storedScale = edtScale->Text();
  bUpdating = false;

  cmbMarginsMeasurementChange(nullptr);
  for (TComboBox* list : {cmbTopMeasurement, cmbLeftMeasurement}) cmbMeasurementChange(list);
  for (TComboBox* list : {cmbHeightMeasurement, cmbWidthMeasurement}) cmbExtMeasurementChange(list);
  // The stored scale wins over the stored width and height.
  bUpdating = true;
  edtScale->SetText(storedScale);
  bUpdating = false;
  edtScaleChange(edtScale);
  showPosition();
  showSize();

  if (chkCenter->Checked()) chkCenterClick(chkCenter);
  if (chkFitToPage->Checked()) chkFitToPageClick(chkFitToPage);
  if (chkShowBoundingBox->Checked()) chkShowBoundingBoxClick(chkShowBoundingBox);
  forgetSavedPosition();
  bLeftEdited = bTopEdited = bHeightEdited = bWidthEdited = false;

  if (bMultiSelection) {
    SetCaption(QStringLiteral("Print selected documents"));
    btnPrint->SetCaption(QStringLiteral("Print documents"));
    btnPrint->SetBounds(btnPrint->Left() + btnPrint->Width() - 100, btnPrint->Top(), 100, btnPrint->Height());
    btnPrint->SetHint(QStringLiteral("Print selected documents using these settings"));
  }
  updateControlStates();
}

void TPrintWindow::FormDestroy() {
  pRegistryOptions.reset();
  pBoundingBox.reset();
}

void TPrintWindow::forgetSavedPosition() { dSavedLeft = dSavedTop = kNoPosition; }

void TPrintWindow::preparePreviewSource() {
  const int w = pPage->Width(), h = pPage->Height();
  if (w <= kPreviewSide - 30 && h <= kPreviewSide - 30) return;
  const TSize fitted = fitSize(w, h, kPreviewSourceSide, kPreviewSourceSide);
  if (fitted.cx <= 0 || fitted.cy <= 0) return;
  imgPreviewSource = pPage->ToImage().scaled(fitted.cx, fitted.cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

const QImage& TPrintWindow::previewSource() const {
  return imgPreviewSource.isNull() ? pPage->Image() : imgPreviewSource;
}

void TPrintWindow::createBoundingBox() {
  pBoundingBox = std::make_unique<TQKShape>(nullptr);
  pBoundingBox->setSelected(true);
  pBoundingBox->setVisible(true);
  TShapeObject* shape = pBoundingBox->getShapeObject();
  TAnnotationSettings settings;
  pBoundingBox->exportSettings(settings);
  settings.shape.bFilled = false;
  settings.shape.frameColor = 0;
  shape->importSettings(settings);
  shape->setVisible(true);
  shape->setShapeType(0);
  shape->setActive(true);
  pBoundingBox->getTextObject()->setVisible(false);
  pBoundingBox->getLineObject()->setVisible(false);
  pBoundingBox->getNumberObject()->setVisible(false);
  shape->setGrabMask(85);
  shape->bNoFrame = true;
}

QPoint TPrintWindow::pageOrigin() const {
  return QPoint((kPreviewSide - imgPreviewPage.width()) / 2, (kPreviewSide - imgPreviewPage.height()) / 2);
}

void TPrintWindow::sizePreviewPage(int pw, int ph, int offsetX, int offsetY) {
  const TSize fitted = fitSize(pw, ph, kPreviewPageSide, kPreviewPageSide);
  const int w = pw == 0 ? 0 : static_cast<int>(static_cast<long long>(offsetX) * fitted.cx / pw + fitted.cx);
  const int h = ph == 0 ? 0 : static_cast<int>(static_cast<long long>(offsetY) * fitted.cy / ph + fitted.cy);
  imgPreviewPage = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
  imgPreviewPage.fill(kGrey);
}

void TPrintWindow::setupPreview() {
  TPrinter* printer = Printer();
  const QRect printable = printer->printableRect(), paper = printer->paperRect();
  const int pw = printable.width(), ph = printable.height();
  // The printer's offsets and resolution; none readable gives 0 and 600.
  const int offsetX = std::max(0, printable.left() - paper.left());
  const int offsetY = std::max(0, printable.top() - paper.top());
  sizePreviewPage(pw, ph, offsetX, offsetY);
  strPreviewDevice = _TPageDeviceStruct();
  strPreviewDevice.nWidth = strPreviewDevice.nPhysicalWidth = imgPreviewPage.width();
  strPreviewDevice.nHeight = strPreviewDevice.nPhysicalHeight = imgPreviewPage.height();
  int ppi = printer->resolution();
  if (ppi <= 0) ppi = 600;
  strPreviewDevice.dPpiX = safeDiv(double(imgPreviewPage.width()) * ppi, pw);
  strPreviewDevice.dPpiY = safeDiv(double(imgPreviewPage.height()) * ppi, ph);
  strPreviewDevice.dScaleX = safeDiv(imgPreviewPage.width(), pw);
  strPreviewDevice.dScaleY = safeDiv(imgPreviewPage.height(), ph);
  nBaseWidth = truncInt(pPage->Width() * kInchPerPixel * strPreviewDevice.dPpiX);
  nBaseHeight = truncInt(pPage->Height() * kInchPerPixel * strPreviewDevice.dPpiY);
  placeBoundingBox();
  drawPreviewPage();
}

void TPrintWindow::redraw() {
  drawPreviewPage();
  pbPreview->update();
}

void TPrintWindow::drawPreviewPage() {
  const _TPageDeviceStruct& d = strPreviewDevice;
  const TRect m = marginRect(d, strMargins);
  {
    QPainter p(&imgPreviewPage);
    p.fillRect(0, 0, d.nWidth, d.nHeight, Qt::white);
    p.setPen(QPen(kGrey, 1, Qt::DotLine));
    const QPoint corners[] = {{m.Left, m.Top}, {m.Right - 1, m.Top}, {m.Right - 1, m.Bottom - 1},
                              {m.Left, m.Bottom - 1}, {m.Left, m.Top}};
    p.drawPolyline(corners, 5);
    p.setPen(QPen(kGrey, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, d.nWidth - d.nOffsetX, d.nHeight - d.nOffsetY).adjusted(0, 0, -1, -1));
    TRect target = pBoundingBox->getMainObject()->getRect();
    normalizeRect(target);
    // Only the preview is limited; printing uses the full size.
    const int w = std::min(target.Width(), kDrawLimit), h = std::min(target.Height(), kDrawLimit);
    const QImage& source = previewSource();
    if (w > 0 && h > 0 && !source.isNull()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRect(target.Left, target.Top, w, h), source);
    }
  }
  TCanvas canvas(&imgPreviewPage);
  pBoundingBox->draw(&canvas, nullptr, false, false);
}

void TPrintWindow::placeBoundingBox() {
  const TRect r = imageRect(strPreviewDevice, strMargins, strLayout);
  pBoundingBox->getShapeObject()->setRect(r);
}

void TPrintWindow::readGeometryFromBox() {
  TRect r = pBoundingBox->getMainObject()->getRect();
  normalizeRect(r);
  const TRect m = marginRect(strPreviewDevice, strMargins);
  strLayout.left = safeDiv(r.Left - m.Left, strPreviewDevice.dPpiX);
  strLayout.top = safeDiv(r.Top - m.Top, strPreviewDevice.dPpiY);
  strLayout.width = safeDiv(r.Width(), strPreviewDevice.dPpiX);
  strLayout.height = safeDiv(r.Height(), strPreviewDevice.dPpiY);
}

void TPrintWindow::showPosition() {
  const bool was = bUpdating;
  bUpdating = true;
  edtLeft->SetText(formatInUnit(strLayout.left, cmbLeftMeasurement->ItemIndex()));
  edtTop->SetText(formatInUnit(strLayout.top, cmbTopMeasurement->ItemIndex()));
  bUpdating = was;
}

void TPrintWindow::showSize() {
  const bool was = bUpdating;
  bUpdating = true;
  TRect r = pBoundingBox->getMainObject()->getRect();
  normalizeRect(r);
  if (!edtScale->hasFocus()) edtScale->SetText(QStringLiteral("%1%").arg(scalePercent(r.Width(), nBaseWidth)));
  if (!edtWidth->hasFocus()) edtWidth->SetText(formatInUnit(strLayout.width, cmbWidthMeasurement->ItemIndex()));
  if (!edtHeight->hasFocus()) edtHeight->SetText(formatInUnit(strLayout.height, cmbHeightMeasurement->ItemIndex()));
  bUpdating = was;
}

void TPrintWindow::updateControlStates() {
  const bool fit = chkFitToPage->Checked(), centre = chkCenter->Checked();
  chkCenter->SetEnabled(!fit);
  edtTop->SetEnabled(!centre && !fit);
  edtLeft->SetEnabled(!centre && !fit);
  edtScale->SetEnabled(!fit);
  edtHeight->SetEnabled(!fit);
  edtWidth->SetEnabled(!fit);
  pBoundingBox->setSelected(!fit);
  pBoundingBox->setVisible(chkShowBoundingBox->Checked());
  labHint1->SetVisible(!centre);
  labHint2->SetVisible(!centre);
}

void TPrintWindow::edtPositionChange(TObject* sender) {
  if (bUpdating || bDragging) return;
  if (!edtLeft->hasFocus() && !edtTop->hasFocus()) return;
  if (sender == edtLeft) {
    bLeftEdited = true;
    cmbMeasurementChange(cmbLeftMeasurement);
  } else if (sender == edtTop) {
    bTopEdited = true;
    cmbMeasurementChange(cmbTopMeasurement);
  }
}

void TPrintWindow::cmbMeasurementChange(TObject* sender) {
  if (bUpdating) return;
  const bool left = sender == cmbLeftMeasurement;
  if (left ? bLeftEdited : bTopEdited) {
    TEdit* box = left ? edtLeft : edtTop;
    TComboBox* list = left ? cmbLeftMeasurement : cmbTopMeasurement;
    (left ? strLayout.left : strLayout.top) = readNumber(box->Text()) / unitsPerInch(list->ItemIndex());
    placeBoundingBox();
    redraw();
  } else {
    showPosition();
    showSize();
  }
}

void TPrintWindow::onSizeChange(TObject* sender) {
  if (bUpdating || bDragging) return;
  if (!edtWidth->hasFocus() && !edtHeight->hasFocus()) return;
  if (sender == edtWidth) {
    bWidthEdited = true;
    cmbExtMeasurementChange(cmbWidthMeasurement);
  } else if (sender == edtHeight) {
    bHeightEdited = true;
    cmbExtMeasurementChange(cmbHeightMeasurement);
  }
}

void TPrintWindow::cmbExtMeasurementChange(TObject* sender) {
  if (bUpdating) return;
  const bool width = sender == cmbWidthMeasurement;
  if (width ? bWidthEdited : bHeightEdited)
    applySizeEdit(width ? edtWidth : edtHeight, width ? cmbWidthMeasurement : cmbHeightMeasurement, width);
  else {
    showPosition();
    showSize();
  }
}

void TPrintWindow::applySizeEdit(TEdit* edit, TComboBox* list, bool isWidth) {
  const double perInch = unitsPerInch(list->ItemIndex());
  double v = readNumber(edit->Text()) / perInch;
  if (v > 100.0) {
    MessageBox(this, QStringLiteral("The image extents cannot be more than 100x100 inches"), QStringLiteral("Warning"),
               MB_ICONWARNING | MB_TOPMOST);
    v = 100.0;
    const bool was = bUpdating;
    bUpdating = true;
    edit->SetText(floatToStr(100.0 * perInch));
    bUpdating = was;
  }
  const double pageW = pPage->Width(), pageH = pPage->Height();
  if (isWidth) {
    strLayout.width = v;
    strLayout.height = safeDiv(pageH * v, pageW);
  } else {
    strLayout.height = v;
    strLayout.width = safeDiv(pageW * v, pageH);
  }
  placeBoundingBox();
  if (chkCenter->Checked()) {
    centreBox();
    readGeometryFromBox();
  }
  showPosition();
  showSize();
  redraw();
}

void TPrintWindow::onElementExit(QWidget* left, QWidget* entered) {
  bLeftEdited = left == edtLeft && entered == cmbLeftMeasurement;
  bTopEdited = left == edtTop && entered == cmbTopMeasurement;
  bHeightEdited = left == edtHeight && entered == cmbHeightMeasurement;
  bWidthEdited = left == edtWidth && entered == cmbWidthMeasurement;
}

void TPrintWindow::readMargins() {
  const double perInch = unitsPerInch(cmbMarginsMeasurement->ItemIndex());
  strMargins.top = readNumber(edtTopMargin->Text()) / perInch;
  strMargins.bottom = readNumber(edtBottomMargin->Text()) / perInch;
  strMargins.left = readNumber(edtLeftMargin->Text()) / perInch;
  strMargins.right = readNumber(edtRightMargin->Text()) / perInch;
}

void TPrintWindow::cmbMarginsMeasurementChange(TObject* sender) {
  if (bUpdating) return;
  readMargins();
  if (chkFitToPage->Checked())
    fitToPage();
  else if (chkCenter->Checked()) {
    centreBox();
    readGeometryFromBox();
  } else
    placeBoundingBox();
  if (sender) redraw();
}

void TPrintWindow::edtTopMarginChange(TObject*) {
  if (bUpdating) return;
  cmbMarginsMeasurementChange(nullptr);
  redraw();
}

void TPrintWindow::edtScaleChange(TObject*) {
  if (bUpdating) return;
  QString text = edtScale->Text().trimmed();
  if (text.isEmpty()) return;
  if (text.endsWith(QLatin1Char('%'))) text.chop(1);
  bool ok = false;
  float scale = text.trimmed().toFloat(&ok);
  if (!ok || !std::isfinite(scale)) scale = 100.0f;
  TRect r = pBoundingBox->getMainObject()->getRect();
  normalizeRect(r);
  r.Right = truncInt(r.Left + nBaseWidth * double(scale) * 0.01);
  r.Bottom = truncInt(r.Top + nBaseHeight * double(scale) * 0.01);
  pBoundingBox->getShapeObject()->setRect(r);
  if (chkCenter->Checked()) centreBox();
  readGeometryFromBox();
  redraw();
  showPosition();
  showSize();
}

void TPrintWindow::edtScaleExit(TObject*) {
  const QString text = edtScale->Text().trimmed();
  if (text.isEmpty()) return;
  if (!text.endsWith(QLatin1Char('%'))) {
    const bool was = bUpdating;
    bUpdating = true;
    edtScale->SetText(text + QLatin1Char('%'));
    bUpdating = was;
  }
}

void TPrintWindow::centreBox() {
  TRect r = pBoundingBox->getMainObject()->getRect();
  normalizeRect(r);
  const int w = r.Width();
  const int pageW = pPage->Width(), pageH = pPage->Height();
  const int h = pageW == 0 ? r.Height() : static_cast<int>(static_cast<long long>(pageH) * w / pageW);
  const TRect m = marginRect(strPreviewDevice, strMargins);
  const int left = (m.Width() - w) / 2 + m.Left, top = (m.Height() - h) / 2 + m.Top;
  pBoundingBox->getShapeObject()->setRect(Bounds(left, top, w, h));
}

void TPrintWindow::chkCenterClick(TObject*) {
  if (bUpdating) return;
  if (chkCenter->Checked()) {
    dSavedLeft = strLayout.left;
    dSavedTop = strLayout.top;
    centreBox();
    readGeometryFromBox();
  } else if (dSavedLeft != kNoPosition) {
    strLayout.left = dSavedLeft;
    strLayout.top = dSavedTop;
    placeBoundingBox();
  }
  redraw();
  showPosition();
  showSize();
  updateControlStates();
}

void TPrintWindow::fitToPage() {
  TRect r = pBoundingBox->getMainObject()->getRect();
  normalizeRect(r);
  const TRect m = marginRect(strPreviewDevice, strMargins);
  const TSize fitted = fitSize(r.Width(), r.Height(), m.Width(), m.Height());
  edtScale->SetText(QStringLiteral("%1%").arg(scalePercent(fitted.cx, nBaseWidth)));
  chkCenter->SetChecked(true);
  forgetSavedPosition();
}

void TPrintWindow::chkFitToPageClick(TObject*) {
  if (bUpdating) return;
  updateControlStates();
  if (chkFitToPage->Checked()) fitToPage();
  redraw();
  showPosition();
  showSize();
}

void TPrintWindow::chkShowBoundingBoxClick(TObject*) {
  if (bUpdating) return;
  updateControlStates();
  redraw();
}

void TPrintWindow::Button2Click(TObject*) {
  TPrinterSetupDialog(this).Execute();
  setupPreview();
  if (chkCenter->Checked()) chkCenterClick(chkCenter);
  if (chkFitToPage->Checked()) chkFitToPageClick(chkFitToPage);
  redraw();
}

void TPrintWindow::btnPrintClick(TObject*) {
  // Without a printer no job can start: the user is told what to do
  // instead, and the dialog stays for it (several pages are printed
  // after it closes, so they are held back too).
  if (!Printer()->HasOutput()) {
    MessageBox(this,
               QStringLiteral("No printer is installed.\r\n"
                              "To print into a PDF file instead, click \"Setup...\"\r\n"
                              "and choose \"Print to File (PDF)\"."),
               QStringLiteral("Print"), MB_OK | MB_ICONWARNING);
    return;
  }
  if (!bMultiSelection) {
    TPrinter* printer = Printer();
    printer->Refresh();
    printer->SetTitle(QStringLiteral("Vornikap document"));
    printer->BeginDoc();
    try {
      printPage(printer);
    } catch (...) {
      printer->Abort();
      throw;
    }
    printer->EndDoc();
  }
  const bool was = bUpdating;
  bUpdating = true;
  edtLeft->SetText(floatToStr(strLayout.left));
  edtTop->SetText(floatToStr(strLayout.top));
  edtWidth->SetText(floatToStr(strLayout.width));
  edtHeight->SetText(floatToStr(strLayout.height));
  bUpdating = was;
  pRegistryOptions->save();
  SetModalResult(mrOk);
}

void TPrintWindow::printPage(TPrinter* printer) {
  QPainter* painter = printer->Canvas();
  if (!painter) throw EPrinter(QStringLiteral("Printer is not currently printing"));
  const QRect printable = printer->printableRect(), paper = printer->paperRect();
  _TPageDeviceStruct d;
  d.nWidth = printable.width();
  d.nHeight = printable.height();
  d.nPhysicalWidth = paper.width();
  d.nPhysicalHeight = paper.height();
  d.nOffsetX = printable.left() - paper.left();
  d.nOffsetY = printable.top() - paper.top();
  d.dScaleX = d.dScaleY = 1.0;
  const int ppi = printer->resolution() > 0 ? printer->resolution() : 600;
  d.dPpiX = d.dPpiY = ppi;
  drawPrinterPage(*painter, d);
}

void TPrintWindow::drawPrinterPage(QPainter& painter, const _TPageDeviceStruct& d) {
  painter.save();
  painter.fillRect(QRect(-10000, -10000, d.nWidth + 20000, d.nHeight + 20000), Qt::white);
  const TRect r = imageRect(d, strMargins, strLayout);
  const QImage& image = pPage->Image();
  // A page that could not be had leaves the sheet blank.
  if (!image.isNull() && r.Width() > 0 && r.Height() > 0) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), image);
  }
  painter.restore();
}

TCursor TPrintWindow::cursorAt(QPoint p) const {
  const bool active = pBoundingBox->isVisible() && pBoundingBox->isSelected();
  if (!active) return crDefault;
  const int grab = pBoundingBox->grabAt(p.x(), p.y());
  if (grab >= 0) return pBoundingBox->getCursor(grab, p.x(), p.y());
  if (pBoundingBox->hitTest(p.x(), p.y()) && !chkCenter->Checked() && !chkFitToPage->Checked()) return -22;
  return crDefault;
}

void TPrintWindow::previewMouseDown(QPoint p) {
  if (!pBoundingBox->isVisible() || !pBoundingBox->isSelected()) return;
  ptDragStart = p;
  const int grab = pBoundingBox->grabAt(p.x(), p.y());
  if (grab >= 0) {
    pBoundingBox->beginResize(p.x(), p.y(), grab);
  } else if (pBoundingBox->hitTest(p.x(), p.y()) && !chkCenter->Checked() && !chkFitToPage->Checked()) {
    pBoundingBox->activatePartAt(p.x(), p.y());
    pBoundingBox->beginMove(p.x(), p.y());
  }
}

void TPrintWindow::previewDragOver(QPoint p) {
  // One point for every drag of the program: the same point twice does no work.
  static QPoint lastPoint(-9999999, -9999999);
  if (p == lastPoint) return;
  lastPoint = p;
  TShapeObject* shape = pBoundingBox->getShapeObject();
  const int grab = shape->getActiveGrabId();
  if (!pBoundingBox->isMoving() && !shape->isMoving() && grab < 0) return;
  if (grab >= 0) {
    const int pageW = pPage->Width(), pageH = pPage->Height();
    const double ratio = safeDiv(pageW, pageH);
    const int s = grab == 2 || grab == 6 ? -1 : 1;
    const QPoint d = p - ptDragStart;
    if (pageW > pageH)
      p.setY(ratio == 0.0 ? ptDragStart.y() : truncInt(s * d.x() / ratio + ptDragStart.y()));
    else
      p.setX(truncInt(s * d.y() * ratio + ptDragStart.x()));
    pBoundingBox->dragTo(p.x(), p.y());
    if (chkCenter->Checked()) {
      forgetSavedPosition();
      centreBox();
      TRect r = shape->getRect();
      normalizeRect(r);
      const TPoint corner = grab == 0   ? r.TopLeft()
                            : grab == 2 ? TPoint(r.Right, r.Top)
                            : grab == 4 ? r.BottomRight()
                                        : TPoint(r.Left, r.Bottom);
      pBoundingBox->beginResize(corner.x, corner.y, grab);
    }
  } else {
    pBoundingBox->dragTo(p.x(), p.y());
  }
  readGeometryFromBox();
  showPosition();
  showSize();
  redraw();
}

void TPrintWindow::previewEndDrag() {
  pBoundingBox->endDrag();
  redraw();
}

void TPrintWindow::keyPressEvent(QKeyEvent* event) {
  if (!ol::output::cancelOnEscape(this, event)) TForm::keyPressEvent(event);
}
