#include "tests/output/OutputFixture.h"

#include "platform/vcl/ComCtrls.h"

#include "core/uFormOptions.h"
#include "platform/shell/ShellFolders.h"

#include <QDir>

namespace ol::test {

FakeSaveWizard::FakeSaveWizard(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("SaveWizardMini"));
  auto named = [this](auto* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
  };
  cmbImageType = named(new TComboBox(this), "cmbImageType");
  cmbImageType->SetItems({QStringLiteral("PNG"), QStringLiteral("JPEG"), QStringLiteral("GIF"), QStringLiteral("BMP")});
  cmbImageType->SetItemIndex(0);
  chkConcatImages = named(new TCheckBox(this), "chkConcatImages");
  edtCompressionQ = named(new TEdit(this), "edtCompressionQ");
  edtCompressionQ->SetText(QStringLiteral("90"));
  tbCompressionQ = named(new TTrackBar(this), "tbCompressionQ");
  cmbConcatWay = named(new TComboBox(this), "cmbConcatWay");
  cmbConcatWay->SetItems({QStringLiteral("Horizontally"), QStringLiteral("Vertically")});
  cmbConcatWay->SetItemIndex(1);
  edtSpacerWidth = named(new TEdit(this), "edtSpacerWidth");
  edtSpacerWidth->SetText(QStringLiteral("40"));
  chkDisplayPointers = named(new TCheckBox(this), "chkDisplayPointers");
  edtConcatFilename = named(new TEdit(this), "edtConcatFilename");
  edtConcatFilename->SetText(QStringLiteral("joined"));
  chkPack = named(new TCheckBox(this), "chkPack");
  edtZIPName = named(new TEdit(this), "edtZIPName");
  cmbFolderPath = named(new TComboBox(this), "cmbFolderPath");
  cmbFolderPath->setEditable(true);
  radSaveIndividually = named(new TRadioButton(this), "radSaveIndividually");
  edtLastUsedFolder = named(new TEdit(this), "edtLastUsedFolder");
  chkOpenFolder = named(new TCheckBox(this), "chkOpenFolder");
}

std::unique_ptr<TForm> RecordingDialogs::createSaveWizard(TSaver*, TOutputMode mode) {
  wizardsMade.push_back(mode);
  auto wizard = std::make_unique<FakeSaveWizard>();
  if (setUp) setUp(*wizard);
  return wizard;
}

int RecordingDialogs::showSaveWizard(TForm*) {
  ++wizardsShown;
  return wizardResult;
}

void RecordingDialogs::saveRecentFolders(TForm*) { ++recentFoldersSaved; }

bool RecordingDialogs::askJPEGQuality(TSaver*, int& quality) {
  if (jpegQuality < 0) return false;
  quality = jpegQuality;
  return true;
}

void RecordingDialogs::beginPrint(const QString& title) {
  printLog << QStringLiteral("title:") + title << QStringLiteral("begin");
}
void RecordingDialogs::newPrintPage() { printLog << QStringLiteral("newpage"); }
void RecordingDialogs::endPrint() { printLog << QStringLiteral("end"); }
void RecordingDialogs::printPage(TSaver*, std::unique_ptr<TBitmap> bitmap) {
  printLog << QStringLiteral("page %1x%2").arg(bitmap->Width()).arg(bitmap->Height());
  printed.push_back(bitmap->ToImage());
}

void OutputTest::SetUp() {
  CoreTest::SetUp();
  useHost(hmStandalone);
  output::installSaverDialogs(&dialogs);
  shell::installLauncher(&launcher);
  ASSERT_TRUE(ensureProgram());
}

void OutputTest::TearDown() {
  CoreTest::TearDown();
  shell::installLauncher(nullptr);
  output::installSaverDialogs(nullptr);
}

TEditForm* OutputTest::addPage(const QString& name, int width, int height, QRgb colour) {
  auto bitmap = std::make_unique<TBitmap>();
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(0xFF000000 | colour);
  bitmap->AssignImage(image);
  return _pProgram->captureToEditor(name, nullptr, std::move(bitmap), QString(), QString(), false);
}

TEditForm* OutputTest::addPatternPage(const QString& name, int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF));
  bitmap->AssignImage(image);
  return _pProgram->captureToEditor(name, nullptr, std::move(bitmap), QString(), QString(), false);
}

void OutputTest::select(const std::vector<int>& pages) {
  // The capture list's selection, as the user makes it.
  const bool bulk = std::exchange(_pMainEditor->bBulkSelection, true);
  _pMainEditor->lvAnnotations->ClearSelection();
  for (int i : pages)
    _pMainEditor->lvAnnotations->SetItemSelected(i, true);
  _pMainEditor->bBulkSelection = bulk;
  if (!pages.empty()) _pMainEditor->activateEditForm(_pMainEditor->vectEditForms[pages.front()], true);
}

bool OutputTest::run(TOutputMode mode) {
  TSaver saver(_pMainEditor, mode);
  return saver.execute();
}

QString OutputTest::publishFolder() const {
  QString data;
  SHGetSpecialFolderPath(CSIDL_APPDATA, data, true);
  return data + QStringLiteral("/Ordelune/publish/");
}

} // namespace ol::test
