// What the output tests share: a started program (standalone, its staging
// folders under the test's private data folder), pages made from known
// pictures, a save dialog of named controls that a test sets up, and print
// and quality dialogs that record what they were asked.
#pragma once
#include "app/uDLLMain.h"
#include "app/uProgram.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "output/uSaver.h"
#include "output/uSaverDialogs.h"
#include "platform/shell/Process.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QCoreApplication>
#include <functional>
#include <memory>
#include <vector>

namespace ol::test {

// The save dialog's settings controls, as the dispatcher reads them by name.
class FakeSaveWizard : public TForm {
public:
  explicit FakeSaveWizard(QWidget* owner = nullptr);
  TComboBox* cmbImageType;
  TCheckBox* chkConcatImages;
  TEdit* edtCompressionQ;
  TTrackBar* tbCompressionQ;
  TComboBox* cmbConcatWay;
  TEdit* edtSpacerWidth;
  TCheckBox* chkDisplayPointers;
  TEdit* edtConcatFilename;
  TCheckBox* chkPack;
  TEdit* edtZIPName;
  TComboBox* cmbFolderPath;
  TRadioButton* radSaveIndividually;
  TEdit* edtLastUsedFolder;
  TCheckBox* chkOpenFolder;
};

class RecordingDialogs final : public output::TSaverDialogs {
public:
  std::unique_ptr<TForm> createSaveWizard(TSaver*, TOutputMode mode) override;
  int showSaveWizard(TForm* wizard) override;
  void saveRecentFolders(TForm* wizard) override;
  bool askJPEGQuality(TSaver*, int& quality) override;
  void beginPrint(const QString& title) override;
  void newPrintPage() override;
  void endPrint() override;
  void printPage(TSaver*, std::unique_ptr<TBitmap> bitmap) override;

  // Sets up every save dialog made (after the defaults: PNG, one file per page).
  std::function<void(FakeSaveWizard&)> setUp;
  int wizardResult = mrOk;
  int jpegQuality = -1; // -1: the quality dialog is cancelled
  std::vector<TOutputMode> wizardsMade;
  int wizardsShown = 0;
  int recentFoldersSaved = 0;
  // The print job's calls in order: "title:...", "begin", "page WxH", "newpage", "end".
  QStringList printLog;
  std::vector<QImage> printed;
};

// One entry of a zip archive as minizip's reader gives it.
struct ZipEntry {
  QString name; // the stored bytes read as UTF-8
  QByteArray data;
  unsigned long method = 0;
  unsigned long external = 0;
  unsigned long internal = 0;
  unsigned long extraSize = 0;
  unsigned long commentSize = 0;
  int year = 0;
};

struct ZipContents {
  bool ok = false; // the archive opened
  QByteArray comment;
  std::vector<ZipEntry> entries;
  QStringList names() const;
};

// The archive read back with minizip's reader.
ZipContents readZip(const QString& path);

// Records the programs started; each ends at once with `exitCode`: a
// program waited for says so in its result, a watched one from the event
// loop, as the real start tells it.
class RecordingLauncher final : public shell::ProcessLauncher {
public:
  shell::ProcessResult start(const shell::ProcessRequest& request) override {
    requests.push_back(request);
    shell::ProcessResult r;
    r.started = true;
    r.exitCode = exitCode;
    r.ended = request.wait;
    if (!request.wait && request.onEnd) {
      shell::ProcessResult end = r;
      end.ended = true;
      QTimer::singleShot(0, qApp, [onEnd = request.onEnd, end] { onEnd(end); });
    }
    return r;
  }
  std::vector<shell::ProcessRequest> requests;
  int exitCode = 0;
};

class OutputTest : public CoreTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A page of a solid colour (0xRRGGBB) added to the editor under the name.
  TEditForm* addPage(const QString& name, int width, int height, QRgb colour);
  // A page of the pattern x, y -> colour.
  TEditForm* addPatternPage(const QString& name, int width, int height);
  // Three pages of known colours and sizes ("red" 120 x 50, "green" 61 x 30,
  // "blue" 80 x 20), all selected.
  void threePages();
  // The files in the folder (hidden ones too), by name.
  static QStringList filesIn(const QString& folder);
  // The picture in the file, read as the program reads pictures.
  static QImage picture(const QString& path);
  // Selects exactly these pages (by index).
  void select(const std::vector<int>& pages);
  // Runs one output action as the editor window's commands do.
  bool run(TOutputMode mode);
  // The staging folder of the save modes.
  QString publishFolder() const;

  // The staging folders lie in the test's own folder.
  ScopedEnv data{"XDG_DATA_HOME", QFile::encodeName(module.root() + QStringLiteral("data"))};
  RecordingDialogs dialogs;
  RecordingLauncher launcher;
};

} // namespace ol::test
