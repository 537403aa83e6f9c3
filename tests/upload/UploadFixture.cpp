/*
 * Lets the upload tests run the real dialog while its uploads end in memory. The fixture installs
 * a recording client factory and browser before a test makes a dialog, and takes them out again at
 * the end. Pages added to the editor window are handed to each dialog made after them. Every
 * client writes to the one log its factory holds, so a test can read what was sent after the
 * client is gone. The remaining helpers read back stored settings and secrets, decode pictures and
 * find controls that do not fit.
 */
#include "tests/upload/UploadFixture.h"

#include "base/uFormOptions.h"
#include "tests/support/Secrets.h"
#include "tests/support/TestUtil.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>

namespace ol::test {

// Copies what it needs from the descriptor, which belongs to the caller and may be gone when the
// test looks at the record.
TUploadedFilesList TRecordingClient::uploadFiles(TBasicUploadDescriptor& d) {
  TRecordedUpload record;
  record.nEngine = nEngine;
  record.strTitle = d.strTitle;
  record.strTags = d.strTags;
  for (const _TFileInMemoryDescriptor& f : d.vFiles) {
    record.vNames << f.strFileName;
    // A file without a stream is recorded as empty bytes, so names, bytes and pages keep the same
    // length and one index fits all three.
    record.vBytes.push_back(f.pStream ? f.pStream->data() : QByteArray());
    record.vPages.push_back(f.nPageIndex);
  }
  // The service's own fields are copied one by one. A field not listed here keeps its default in
  // pCopy, and a descriptor of another type leaves pCopy null.
  if (auto* q = dynamic_cast<TQuillpixUploadDescriptor*>(&d)) {
    auto copy = std::make_unique<TQuillpixUploadDescriptor>();
    copy->strLogin = q->strLogin;
    copy->strPassword = q->strPassword;
    copy->strDescription = q->strDescription;
    copy->bPublic = q->bPublic;
    copy->bHidden = q->bHidden;
    record.pCopy = std::move(copy);
  }
  if (auto* i = dynamic_cast<TImageShackUploadDescriptor*>(&d)) {
    auto copy = std::make_unique<TImageShackUploadDescriptor>();
    copy->strUser = i->strUser;
    copy->strPassword = i->strPassword;
    copy->bPublic = i->bPublic;
    record.pCopy = std::move(copy);
  }
  if (auto* p = dynamic_cast<TPicasaUploadDescriptor*>(&d)) {
    auto copy = std::make_unique<TPicasaUploadDescriptor>();
    copy->strAuthToken = p->strAuthToken;
    record.pCopy = std::move(copy);
  }
  // Logged before the hook and the answer run, so both can already find this upload at the end of
  // the log.
  log.push_back(std::move(record));
  if (during) during();
  // The scripted error is set before the answer is called, so an answer function can still replace
  // it.
  nErrorCode = nAnswerError;
  strErrorText = strAnswerError;
  if (answer) return answer(d);
  TUploadedFilesList out;
  for (const _TFileInMemoryDescriptor& f : d.vFiles) {
    _TUploadedFileDescriptor r(QStringLiteral("https://pics.test/page/") + f.strFileName);
    r.strImageLink = QStringLiteral("https://pics.test/i/") + f.strFileName;
    // The page index goes back with each link, which ties a result to the dialog page it came
    // from.
    r.nPageIndex = f.nPageIndex;
    out.push_back(r);
  }
  return out;
}

std::unique_ptr<TBasicClientSupport> TRecordingClients::makeClient(int8_t nEngine, const _TProxyOptions&) {
  ++nMade;
  auto client = std::make_unique<TRecordingClient>(nEngine, uploads);
  // Runs on the finished client before the caller gets it, so a test can script the answer, the
  // error or the login ahead of the first call.
  if (setup) setup(*client);
  return client;
}

std::unique_ptr<TGoogleAccountClient> TRecordingClients::makePicasaClient(const _TProxyOptions&) {
  ++nMade;
  auto client = std::make_unique<TRecordingClient>(engPicasa, uploads);
  if (setup) setup(*client);
  return client;
}

UploadTest::UploadTest() {
  chkHidePreviewLinks = new TCheckBox(&options);
  chkHidePreviewLinks->SetName(QStringLiteral("chkHidePreviewLinks"));
  chkDebugMode = new TCheckBox(&options);
  chkDebugMode->SetName(QStringLiteral("chkDebugMode"));
  installServiceClients(&clients);
  shell::installUrlOpener(&browser);
  ui().reset();
}

// The body runs before the members are destroyed, so the installed pointers are cleared while the
// factory and the browser still exist.
UploadTest::~UploadTest() {
  installServiceClients(nullptr);
  shell::installUrlOpener(nullptr);
  // The proxy dialog's first start stored its settings: no leftover answers.
  ui().reset();
}

TEditForm* UploadTest::addPage(const QString& name, int w, int h, bool noisy) {
  auto bitmap = std::make_unique<TBitmap>();
  QImage image(w, h, QImage::Format_RGB32);
  if (noisy) {
    // Seeded from the size alone, 1270 for 40 x 30, so a picture is the same on every run, and two
    // noisy pages of equal size are identical.
    QRandomGenerator random(static_cast<quint32>(w * 31 + h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.setPixel(x, y, random.generate() | 0xFF000000u);
  } else {
    image.fill(qRgb(40, 90, 160));
  }
  bitmap->AssignImage(image);
  auto* page = new TEditForm(nullptr, &editor, nullptr, std::move(bitmap));
  page->startEditing(false, false);
  editor.addEditForm(page, name);
  return page;
}

std::unique_ptr<TUploadForm> UploadTest::makeDialog() {
  auto form = std::make_unique<TUploadForm>(nullptr);
  // Follows the order of the editor window, which is the order the dialog lists and numbers its
  // pages in.
  for (TEditForm* page : editor.vectEditForms) form->addEditForm(page);
  return form;
}

QString UploadTest::settingsText() const { return QString::fromUtf8(readFile(getSettingsFileName())); }

QString UploadTest::stored(const QString& section, const QString& key) const {
  TRegistryBased values(settingsRoot() + section);
  // The marker tells a key that was never written from one stored with empty text.
  return values.readString(key, QStringLiteral("<absent>"));
}

QString UploadTest::secretOf(TUploadForm&, const QString& editName) const {
  // The key joins the settings file, the root with the form's section, and the edit's name. It
  // must match the dialog's own key exactly, or a stored secret looks missing.
  const QString key =
      getSettingsFileName() + QLatin1Char(':') + settingsRoot() + QStringLiteral("\\UploadForm:") + editName;
  return rememberedSecret(key);
}

QStringList clippedControls(QWidget* root) {
  QStringList out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // Visibility is judged relative to root, so a page can be measured even while one of root's
    // own parents is hidden.
    if (!asControl(w) || !w->isVisibleTo(root) || !w->parentWidget()) continue;
    bool clipped = !w->parentWidget()->rect().contains(w->geometry());
    const auto* button = qobject_cast<QAbstractButton*>(w);
    // Push and tool buttons are left out, so the caption test applies to check boxes and radio
    // buttons.
    if (button && !qobject_cast<QPushButton*>(w) && !qobject_cast<QToolButton*>(w))
      clipped = clipped || button->sizeHint().width() > button->width();
    // A label that wraps may be narrower than its preferred width without losing text, so only
    // single-line labels are measured.
    if (const auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap())
      clipped = clipped || label->sizeHint().width() > label->width();
    if (clipped) out << w->objectName();
  }
  return out;
}

QImage decodePicture(const QByteArray& bytes, QByteArray* format) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Asked before read() moves the buffer on. For bytes of no known format it comes out empty.
  if (format) *format = reader.format();
  return reader.read();
}

_TFileInMemoryDescriptor memoryFile(const QString& name, const QByteArray& bytes, int page) {
  _TFileInMemoryDescriptor f;
  f.strFileName = name;
  f.pStream = std::make_unique<TMemoryStream>();
  f.pStream->write(bytes);
  // Writing leaves the position at the end, so it goes back to the start for whoever reads the
  // stream next.
  f.pStream->seek(0);
  f.nPageIndex = page;
  return f;
}

} // namespace ol::test
