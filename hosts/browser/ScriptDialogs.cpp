/*
 * Turns a page script's alert, confirm and prompt calls into dialogs that block the script but
 * keep the program's events running. The three overrides all go through ask, which builds the
 * dialog, runs a nested event loop and returns whether OK was chosen. While that loop runs, a
 * count kept as a dynamic property on the page tells pageWaitsForDialog that an answer is pending,
 * and the same property on the tabs widget counts the dialogs of all its pages.
 */
#include "hosts/browser/ScriptDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace olhost {

namespace {
const char* const kWaitingProperty = "olDialogsOpen";
}

// A page that never opened a dialog has no such property; the invalid variant converts to 0, so
// the answer is false.
bool pageWaitsForDialog(const QWebEnginePage* page) {
  return page && page->property(kWaitingProperty).toInt() > 0;
}

HostPage::HostPage(QWebEngineProfile* profile, QWidget* view, QWidget* tabs)
    : QWebEnginePage(profile, view), pView(view), pTabs(tabs) {}

void HostPage::javaScriptAlert(const QUrl& origin, const QString& message) {
  ask(Kind::Alert, origin, message, nullptr);
}

bool HostPage::javaScriptConfirm(const QUrl& origin, const QString& message) {
  return ask(Kind::Confirm, origin, message, nullptr);
}

bool HostPage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                                QString* result) {
  QString text = defaultValue;
  const bool ok = ask(Kind::Prompt, origin, message, &text);
  // On Cancel the caller's string stays untouched; only the return value tells.
  if (ok && result) *result = text;
  return ok;
}

bool HostPage::ask(Kind kind, const QUrl& origin, const QString& message, QString* text) {
  // The nested loop can run code that destroys the tabs widget; the pointer is then null, which
  // the steps after the loop check for.
  QPointer<QWidget> tabs = pTabs;
  QWidget* window = pView ? pView->window() : nullptr;
  QDialog dialog(window, Qt::Dialog);
  dialog.setObjectName(QStringLiteral("scriptDialog"));
  dialog.setWindowModality(Qt::NonModal);
  const QString from = origin.host().isEmpty() ? QStringLiteral("This page") : origin.host();
  dialog.setWindowTitle(QStringLiteral("Message from %1").arg(from));

  auto* icon = new QLabel(&dialog);
  const QStyle::StandardPixmap picture = kind == Kind::Alert ? QStyle::SP_MessageBoxInformation
                                                             : QStyle::SP_MessageBoxQuestion;
  icon->setPixmap(dialog.style()->standardIcon(picture).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* label = new QLabel(message, &dialog);
  label->setObjectName(QStringLiteral("message"));
  // The message comes from the page: without this the label would render anything that looks like
  // markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setMinimumWidth(300);
  auto* body = new QVBoxLayout;
  body->addWidget(label);
  QLineEdit* edit = nullptr;
  if (kind == Kind::Prompt) {
    edit = new QLineEdit(text ? *text : QString(), &dialog);
    edit->setObjectName(QStringLiteral("answer"));
    edit->selectAll();
    body->addWidget(edit);
  }
  auto* buttons = new QDialogButtonBox(kind == Kind::Alert ? QDialogButtonBox::Ok
                                                           : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                       &dialog);
  body->addWidget(buttons);
  auto* row = new QHBoxLayout(&dialog);
  row->addWidget(icon);
  row->addLayout(body, 1);

  // Answered, the dialog goes at once; the loop ends when the dialogs
  // opened after it (other pages') have ended theirs.
  QEventLoop loop;
  bool accepted = false;
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    accepted = true;
    dialog.hide();
    loop.quit();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] {
    dialog.hide();
    loop.quit();
  });
  // These ways out bypass the button box, so accepted stays false and they count as Cancel.
  QObject::connect(&dialog, &QDialog::rejected, &loop, &QEventLoop::quit); // Escape, the close button

  // Counted on the page (for the bands) and on the tabs (shared by the
  // pages).
  const auto count = [](QObject* o, int step) {
    if (o) o->setProperty(kWaitingProperty, o->property(kWaitingProperty).toInt() + step);
  };
  count(this, 1);
  count(tabs, 1);
  if (tabs) tabs->setEnabled(false);
  dialog.adjustSize();
  // With the window's centre at (500,400) and a 300 by 200 dialog, whose own centre is (149,99),
  // the dialog goes to (351,301).
  if (window) dialog.move(window->geometry().center() - dialog.rect().center());
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  if (edit) edit->setFocus();
  else buttons->button(QDialogButtonBox::Ok)->setFocus();
  loop.exec();
  count(this, -1);
  count(tabs, -1);
  // With dialogs of two pages up the count goes 1, 2, 1, 0, and only the last one to end enables
  // the tabs again.
  if (tabs && tabs->property(kWaitingProperty).toInt() == 0) tabs->setEnabled(true);
  if (accepted && edit && text) *text = edit->text();
  return accepted;
}

} // namespace olhost
