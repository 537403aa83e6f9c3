// The dialogs a page's script opens (alert, confirm, prompt) in the browser
// host. The script waits for the answer, so each runs a loop of its own
// until answered; it is a window of its own beside the browser's, not modal
// to it: it paints and takes input at once, the tabs wait meanwhile (a page
// and its tab stay while its dialog is up), and the band row stays usable,
// so a band asking for the page is answered that the page is busy
// (pageWaitsForDialog) instead of waiting unseen.
#pragma once
#include <QWebEnginePage>

class QWidget;

namespace olhost {

// Whether the page waits for the user to answer one of its dialogs.
bool pageWaitsForDialog(const QWebEnginePage* page);

class HostPage final : public QWebEnginePage {
public:
  // `tabs` is disabled while a dialog of the page is up.
  HostPage(QWebEngineProfile* profile, QWidget* view, QWidget* tabs);

protected:
  void javaScriptAlert(const QUrl& origin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                        QString* result) override;

private:
  enum class Kind { Alert, Confirm, Prompt };
  // Shows the dialog and waits for its answer; true for OK.
  bool ask(Kind kind, const QUrl& origin, const QString& message, QString* text);

  QWidget* pView;
  QWidget* pTabs;
};

} // namespace olhost
