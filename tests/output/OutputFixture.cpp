/*
 * Puts recorders in place of the save, print and quality dialogs and of the program launcher, so
 * that output runs through without a user and leaves its trail in lists a test can read. SetUp
 * hooks the recorders in before the program starts, and TearDown takes them out after the program
 * has gone. A test then adds pages whose pixels it can predict, selects some by index and runs an
 * output mode through a new TSaver. What comes out is checked from the recorders, from the files
 * on disk, or from an archive read back into memory.
 */
#include "tests/output/OutputFixture.h"

#include "platform/vcl/ComCtrls.h"

#include "base/uFormOptions.h"
#include "platform/shell/ShellFolders.h"

#include <QDir>
#include <unzip.h>

namespace ol::test {

// The object names matter as much as the pointers, because the settings are looked up by name. The
// controls are children of the form, so they go with it and the raw pointers must not be used
// after that.
FakeSaveWizard::FakeSaveWizard(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("SaveWizardMini"));
  auto named = [this](auto* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
  };
  cmbImageType = named(new TComboBox(this), "cmbImageType");
  // The order of the items is part of the set-up: tests pick a format by index, and index 0 makes
  // PNG the default.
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
  // Editable, so a test can enter a folder path that is not in the list.
  cmbFolderPath->setEditable(true);
  radSaveIndividually = named(new TRadioButton(this), "radSaveIndividually");
  edtLastUsedFolder = named(new TEdit(this), "edtLastUsedFolder");
  chkOpenFolder = named(new TCheckBox(this), "chkOpenFolder");
}

QStringList ZipContents::names() const {
  QStringList out;
  for (const ZipEntry& e : entries)
    out << e.name;
  return out;
}

// A path that cannot be opened gives back an empty result with ok still false, so check ok before
// trusting an empty entry list.
ZipContents readZip(const QString& path) {
  ZipContents archive;
  unzFile uf = unzOpen64(QFile::encodeName(path).constData());
  if (!uf) return archive;
  unz_global_info64 global;
  unzGetGlobalInfo64(uf, &global);
  // The extra byte in the size passed below is for the terminating zero that minizip writes after
  // the comment; QByteArray keeps room for it behind its data.
  QByteArray comment(static_cast<int>(global.size_comment), '\0');
  unzGetGlobalComment(uf, comment.data(), static_cast<uLong>(comment.size() + 1));
  archive.comment = comment;
  for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
    unz_file_info64 info;
    char name[512];
    unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    ZipEntry e;
    e.name = QString::fromUtf8(name);
    e.method = info.compression_method;
    e.external = info.external_fa;
    e.internal = info.internal_fa;
    e.extraSize = info.size_file_extra;
    e.commentSize = info.size_file_comment;
    // Minizip gives the full calendar year here, not the years since 1900 of the C library's tm.
    e.year = static_cast<int>(info.tmu_date.tm_year);
    // Sized to the unpacked length first, so that one read call can fetch the whole entry.
    e.data.resize(static_cast<qsizetype>(info.uncompressed_size));
    unzOpenCurrentFile(uf);
    unzReadCurrentFile(uf, e.data.data(), static_cast<unsigned>(e.data.size()));
    unzCloseCurrentFile(uf);
    archive.entries.push_back(e);
  }
  unzClose(uf);
  archive.ok = true;
  return archive;
}

// The test's setUp runs after the constructor, so what it sets wins over the defaults.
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

// A negative jpegQuality plays the cancelled dialog: the caller's quality stays untouched.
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
// The bitmap is owned here and dies on return, so its picture is kept as a QImage.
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

// The program is torn down while the recorders are still hooked in. They are members of the
// fixture, so the hooks are cleared before it is destroyed.
void OutputTest::TearDown() {
  CoreTest::TearDown();
  shell::installLauncher(nullptr);
  output::installSaverDialogs(nullptr);
}

TEditForm* OutputTest::addPage(const QString& name, int width, int height, QRgb colour) {
  auto bitmap = std::make_unique<TBitmap>();
  QImage image(width, height, QImage::Format_RGB32);
  // Callers pass 0xRRGGBB; the top byte is filled to make the pixel opaque, so 0x00FF00 becomes
  // 0xFF00FF00.
  image.fill(0xFF000000 | colour);
  bitmap->AssignImage(image);
  return _pProgram->captureToEditor(name, nullptr, std::move(bitmap), QString(), QString(), false);
}

// Red holds x, green holds y and blue mixes both, so a shifted, turned or cropped picture shows.
// Pixel (10, 20) is (10, 20, 74), since 70 + 260 = 330 and 330 & 0xFF = 74. The pattern repeats
// after 256 pixels in both directions.
TEditForm* OutputTest::addPatternPage(const QString& name, int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF));
  bitmap->AssignImage(image);
  return _pProgram->captureToEditor(name, nullptr, std::move(bitmap), QString(), QString(), false);
}

// Indexes 0 to 2 cover all pages only if the editor was empty before the call.
void OutputTest::threePages() {
  addPage(QStringLiteral("red"), 120, 50, 0xFF0000);
  addPage(QStringLiteral("green"), 61, 30, 0x00FF00);
  addPage(QStringLiteral("blue"), 80, 20, 0x0000FF);
  select({0, 1, 2});
}

QStringList OutputTest::filesIn(const QString& folder) {
  // Sorted by name, so the list can be compared with a fixed one; a folder that does not exist
  // gives an empty list.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QImage OutputTest::picture(const QString& path) {
  TPicture p;
  p.LoadFromFile(path);
  return p.Graphic() ? p.Graphic()->ToImage() : QImage();
}

void OutputTest::select(const std::vector<int>& pages) {
  // The capture list's selection, as the user makes it.
  const bool bulk = std::exchange(_pMainEditor->bBulkSelection, true);
  _pMainEditor->lvAnnotations->ClearSelection();
  for (int i : pages)
    _pMainEditor->lvAnnotations->SetItemSelected(i, true);
  // The flag gets its former value back before a page is activated, so the activation below runs
  // outside the bulk change.
  _pMainEditor->bBulkSelection = bulk;
  // The first index given becomes the active page, so the order of the list counts. An empty list
  // just clears the selection.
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
