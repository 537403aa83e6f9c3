// Inside the internet library's stand-in: the handle table, the session and
// connection records, and one libcurl transfer driven step by step so that
// the calls can return where the library's calls return (after the reply's
// headers, after each write) while the body streams on.
//
// Each session has one multi handle: its transfers share the connection
// cache (an FTP login is kept and re-used) and, through a share handle,
// their cookies. A session is used by one thread at a time: the calling
// thread, or, while the calling thread lets its events run during a wait,
// the session's own thread, which then drives the transfer alone until the
// call goes on.
#pragma once
#include "platform/wininet/WinInet.h"

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ol::inet::detail {

enum class Kind { Session, Connection, Request };

struct Handle {
  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() = default;
  const Kind kind;
  int value = 0;
};

struct Session : Handle {
  Session();
  ~Session() override;
  QString strAgent;
  DWORD dwAccessType = INTERNET_OPEN_TYPE_DIRECT;
  QString strProxy;
  DWORD dwConnectTimeout = 60000;
  DWORD dwReceiveTimeout = 0; // 0: the process default
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  // Closing the session's handle (from any thread) cancels its transfers.
  std::atomic<bool> bCancelled{false};
  // An FTP login was made: the session's end says goodbye (QUIT) to the server.
  bool bFtpLogin = false;
  // Cancels the transfers and wakes the one that waits for the network.
  void cancel();

  // Runs `work` on the session's own thread while the calling thread runs a
  // local event loop; returns once `work` has. `onWait` runs first, on the
  // calling thread. When the application ends the loop (it is quitting) or
  // is told to terminate, the transfer is cancelled (with `cancelOnQuit`)
  // and waited for.
  void runWhileEventsRun(const std::function<void()>& work, const std::function<void()>& onWait,
                         bool cancelOnQuit = true);

private:
  // Closes the connections the session keeps. An FTP server is told goodbye
  // and given a short while to answer; inside an EventsWhileWaiting of the
  // user-interface thread that while runs on the session's thread as the
  // caller's events run.
  void closeConnections();
  void serve();
  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  std::function<void()> job;
  bool bStopping = false;
};

struct Connection : Handle {
  Connection() : Handle(Kind::Connection) {}
  std::shared_ptr<Session> session;
  QString strHost;
  INTERNET_PORT nPort = 0;
  QString strUser;     // null: none
  QString strPassword; // null: none
  DWORD dwService = INTERNET_SERVICE_HTTP;
  DWORD dwFlags = 0;
  QString strProxyUser;
  QString strProxyPassword;
  bool bSecure = false; // set by a request with INTERNET_FLAG_SECURE
};

// One transfer: an HTTP request (with its own header list until it is sent)
// or an FTP upload.
struct Request : Handle {
  Request() : Handle(Kind::Request) {}
  ~Request() override;

  std::shared_ptr<Connection> connection;
  bool bFtp = false;
  // What the request was opened with.
  QString strVerb;
  QString strObject;
  bool bHttp10 = false;
  QString strReferrer;
  DWORD dwFlags = 0;
  std::vector<std::pair<QByteArray, QByteArray>> vHeaders;
  // A whole address (InternetOpenUrlW) instead of connection + object.
  QString strUrl;

  // The transfer.
  CURL* easy = nullptr;
  curl_slist* pHeaderList = nullptr;
  curl_slist* pResolveList = nullptr;
  char szError[CURL_ERROR_SIZE] = {};
  bool bStarted = false;
  bool bDone = false;
  CURLcode nResult = CURLE_OK;
  int nRedirects = 0;
  // A connection to the server was made (or a kept one taken up) and the
  // request was about to go: a time-out after that is a server that stopped
  // answering, not one that could not be reached.
  bool bReachedServer = false;
  // When the transfer was added to its session, and the bound its whole
  // time was given (ms): a time-out that came at that bound is a transfer
  // stopped for taking too long, not one that stalled.
  std::chrono::steady_clock::time_point tStarted;
  long nWholeTimeLimit = 0;
  bool bTookTooLong = false;
  // The calling thread is inside pump(); closing the handle then only ends
  // the transfer, which the pump's caller still holds.
  bool bPumping = false;
  std::atomic<bool> bAbandoned{false};
  // The FTP server's last whole reply as the transfer saw it, handed to the
  // calling thread's last response when a pump returns.
  QString strLastResponse;
  bool bNewResponse = false;

  // Sending: the bytes the current InternetWriteFile offers.
  const char* pSource = nullptr;
  size_t nSourceLength = 0;
  size_t nSourceOffset = 0;
  bool bReadPaused = false;
  bool bReadCalled = false;
  bool bEndOfBody = false;
  // The transfer took the body's end: every byte before it had gone out on
  // the connection (libcurl reads on only once it sent what it read).
  bool bBodySentWhole = false;
  long long nBodyTotal = -1; // -1: not known
  long long nBodySent = 0;
  QByteArray baPostFields;

  // Receiving.
  QByteArray baBody;
  qsizetype nBodyOffset = 0;
  bool bWritePaused = false;
  bool bDiscardBody = false;
  QByteArray baHeaders; // the current reply's status line and headers
  bool bHeadersComplete = false;
  long nStatus = 0;
  QByteArray baFtpPending;

  // Runs the transfer until `until` holds or the transfer has ended; the
  // result of `until` then. Inside an EventsWhileWaiting of the
  // user-interface thread the transfer runs on the session's thread while
  // the caller's events run.
  bool pump(const std::function<bool()>& until);
  // The loop of pump() on whichever thread drives the transfer.
  void drive(const std::function<bool()>& until);
  // Ends the transfer that a pump drives (from the thread that waits).
  void abandon();
  // Adds the transfer to its session's multi handle (once).
  bool start();
  void stop();
  // The library error number for how the transfer ended.
  DWORD errorCode() const;
  // The value of a header of the current reply (first match, any case).
  std::optional<QByteArray> replyHeader(const QByteArray& name) const;
};

// ---- handle table

int registerHandle(std::shared_ptr<Handle> handle);
std::shared_ptr<Handle> findHandle(HINTERNET value);
template <typename T> std::shared_ptr<T> findAs(HINTERNET value, Kind kind) {
  auto h = findHandle(value);
  if (!h || h->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(h);
}
bool removeHandle(HINTERNET value);
inline HINTERNET toHandle(int value) { return reinterpret_cast<HINTERNET>(static_cast<intptr_t>(value)); }

// ---- shared set-up of transfers

// Sets what every transfer of the connection has: callbacks, proxy,
// time-outs, certificates, name look-ups, credentials. False (with the
// last error set) when a name cannot be resolved.
bool configureTransfer(Request& request, const QString& url, const QString& host, int port);
// The library error number for a libcurl result.
DWORD mapCurlError(CURLcode code, const char* detail, bool ftp);
// Fails the calling thread's call: sets the last error and returns FALSE
// (or no handle).
BOOL fail(DWORD code);
HINTERNET failHandle(DWORD code);
// The connection behind a handle when it serves `service`; none (with the
// last error set) otherwise.
std::shared_ptr<Connection> connectionFor(HINTERNET handle, DWORD service);
// The FTP server's last reply on this thread.
void setLastResponse(const QString& text);
// Whether the transfer the calling thread drove last had reached its server.
void setLastTransferReachedServer(bool reached);
// The bound on the whole time that ended that transfer (0: none did).
void setLastTransferTimeLimit(DWORD milliseconds);
// Whether that transfer, an upload, had sent its whole body.
void setLastUploadSentWhole(bool whole);
// The event-processing wait in force on the calling thread, if any: true
// with its callback.
bool eventsRunWhileWaiting(std::function<void()>& onWait);

// Proxy credentials the user gave in the library's dialog, used by every
// session that takes the desktop's proxy settings.
void setPreconfiguredProxyCredentials(const QString& user, const QString& password);
std::pair<QString, QString> preconfiguredProxyCredentials();

// Internal services of the units of this stand-in.
bool ftpLogin(const std::shared_ptr<Connection>& connection);
bool querySystemProxy(SystemProxySettings& settings);
void notifyWrite(DWORD bytes);
QString caFile();
bool resolveThroughSeam(const QString& host, int port, curl_slist** list);

// "[::1]" for an IPv6 address, the name otherwise.
QString hostForUrl(const QString& host);
// Percent-escapes what may not stand in a request line or URL path as it
// is: controls, space, bytes above 0x7E (the text's UTF-8), and "%" when it
// does not begin an escape.
QByteArray escapeObject(const QString& object);

} // namespace ol::inet::detail
