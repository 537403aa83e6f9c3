// The standalone update check's worker: downloads one address into memory
// and hands the text to the program's hidden message window on the
// user-interface thread. It frees itself when done. The hand-over never
// reaches a window that has gone (the text is then freed), and the program's
// shut-down stops every worker before the window goes.
#pragma once
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>

class TMessageHandlerForm;
class TUpdater;

class TDownloaderThread {
public:
  TDownloaderThread();
  TDownloaderThread(const TDownloaderThread&) = delete;
  TDownloaderThread& operator=(const TDownloaderThread&) = delete;

  // Stores the values and starts the thread; call on the user-interface
  // thread (the update server is read from the settings here). The object
  // belongs to the thread from now on.
  void start(const QString& url, TMessageHandlerForm* target, int32_t messageId, bool skipProbe);

  // Asks every running worker to stop, cancels its download, and waits up to
  // `waitMs` for them to end. No text is handed over afterwards.
  static void stopAll(int waitMs);
  // The workers still running.
  static int running();

  QString strURL;
  QPointer<TMessageHandlerForm> hTargetWindow;
  int32_t nMessageId = 0;
  bool bSkipProbe = false;
  // Sent (without text) when the download fails; 0: a failure is not told.
  // Set before start.
  int32_t nFailureMessageId = 0;

private:
  ~TDownloaderThread();
  void Execute();
  // Hands `buffer` (may be null) to the window with the message `id`.
  void deliver(int32_t id, char* buffer);

  QString strSite;
  std::atomic<bool> bTerminated{false};
  std::atomic<TUpdater*> pUpdater{nullptr};
};
