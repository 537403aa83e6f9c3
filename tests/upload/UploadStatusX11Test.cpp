// An upload to a server that falls silent, on a real X server (with or
// without a window manager): while the transfer waits the status popup with
// its Cancel stands over the upload dialog, and the message that follows
// shows whole on the screen, with no popup over it.
#include "net/uInternetStatusForm.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/PyServer.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/upload/UploadFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace ol::test;

namespace {

TInternetStatusForm* visiblePopup() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* popup = qobject_cast<TInternetStatusForm*>(w); popup && popup->isVisible()) return popup;
  return nullptr;
}

QImage screenPicture() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The share of the window's own picture that the screen shows otherwise
// where the window lies: 0 when nothing covers it.
double coveredShare(QWidget* window, const QImage& screen) {
  const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint at = window->mapToGlobal(QPoint(0, 0));
  const QImage shown = screen.copy(QRect(at, own.size())).convertToFormat(QImage::Format_RGB32);
  if (shown.size() != own.size()) return 1.0;
  qint64 differing = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x)
      differing += own.pixel(x, y) != shown.pixel(x, y);
  return static_cast<double>(differing) / (static_cast<double>(own.width()) * own.height());
}

class UploadOnX11 : public UploadTest {
protected:
  void TearDown() override {
    ol::inet::setDefaultReceiveTimeout(30000);
    UploadTest::TearDown();
  }
};

} // namespace

TEST_F(UploadOnX11, TheMessageAfterASilentServerShowsWholeWithNoStatusPopupOverIt) {
  addPage(QStringLiteral("Page"), 40, 30);
  PyServer silent(QStringLiteral("silent_server.py"));
  ASSERT_TRUE(silent.started()) << silent.errorText().toStdString();
  // Two seconds of silence end the transfer.
  ol::inet::setDefaultReceiveTimeout(2000);
  auto form = makeDialog();
  form->engineButton(engCustomHTTP)->Click();
  form->edtHTTPURL->SetText(silent.url(QStringLiteral("/up")));
  form->edtHTTPUploadValueName->SetText(QStringLiteral("img"));
  form->show();
  ASSERT_TRUE(waitUntil([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }, 5000));

  // While the transfer waits: the popup, with its Cancel, over the dialog.
  bool popupWhileWaiting = false;
  QTimer::singleShot(1000, form.get(), [&] {
    TInternetStatusForm* popup = visiblePopup();
    popupWhileWaiting = popup && popup->btnCancel->isVisible() && popup->btnCancel->isEnabled();
    saveShot(screenPicture(), QStringLiteral("upload-waiting-screen"));
  });

  // The message, as the real box shows it.
  bool popupAtTheBox = true;
  double boxCovered = 1.0;
  ui().answerMessageBox(IDOK, QString(), [&] {
    popupAtTheBox = visiblePopup() != nullptr;
    const UiCall asked = ui().messageBoxes().back();
    QTimer::singleShot(0, form.get(), [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      waitUntil([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }, 5000);
      // Painted and placed (a window manager frames it first).
      QTest::qWait(500);
      const QImage screen = screenPicture();
      saveShot(screen, QStringLiteral("upload-error-screen"));
      boxCovered = coveredShare(box, screen);
      box->close();
    });
    ol::ui::realSeam().messageBox(form.get(), asked.text, asked.caption, asked.flags);
  });
  QTest::mouseClick(form->btnUpload, Qt::LeftButton);

  EXPECT_TRUE(popupWhileWaiting);
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_TRUE(ui().messageBoxes()[0].text.contains(QStringLiteral("[12002] - The operation timed out.")))
      << ui().messageBoxes()[0].text.toStdString();
  EXPECT_FALSE(popupAtTheBox);
  EXPECT_LT(boxCovered, 0.02) << "of the box's picture differs on the screen";
}
