// One libcurl transfer driven a step at a time, and what every transfer of
// a connection is set up with.
#include "platform/wininet/InetTransfer.h"

#include "platform/vcl/Application.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <optional>
#include <tuple>
#include <cstring>

namespace ol::inet::detail {
namespace {

// Body bytes held for a reader before the transfer waits for it.
constexpr qsizetype kMaxBuffered = 1 << 20;

bool isReplyEnd(const QByteArray& line) {
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
         line[3] == ' ';
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const size_t length = size * count;
  const QByteArray line(data, static_cast<qsizetype>(length));
  if (r->bFtp) {
    // Server replies, each possibly of several lines; the last complete one
    // is what the library reports as the last response.
    r->baFtpPending += line;
    if (isReplyEnd(line)) {
      r->strLastResponse = QString::fromUtf8(r->baFtpPending);
      r->bNewResponse = true;
      r->baFtpPending.clear();
    }
    return length;
  }
  if (line.startsWith("HTTP/")) {
    // A new reply after a whole one (an authentication challenge that
    // libcurl answers): the earlier reply's body is not this one's.
    if (r->bHeadersComplete) {
      r->baBody.clear();
      r->nBodyOffset = 0;
    }
    r->baHeaders = line;
    r->bHeadersComplete = false;
    const qsizetype space = line.indexOf(' ');
    r->nStatus = space > 0 ? line.mid(space + 1, 3).toLong() : 0;
    return length;
  }
  r->baHeaders += line;
  if (line == "\r\n" || line == "\n") {
    // An interim reply (100 Continue) is followed by the real one.
    if (r->nStatus >= 200 || r->nStatus < 100) r->bHeadersComplete = true;
  }
  return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const size_t length = size * count;
  if (r->bDiscardBody) return length;
  if (r->baBody.size() - r->nBodyOffset >= kMaxBuffered) {
    r->bWritePaused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (r->nBodyOffset > 65536 && r->nBodyOffset * 2 > r->baBody.size()) {
    r->baBody.remove(0, r->nBodyOffset);
    r->nBodyOffset = 0;
  }
  r->baBody.append(data, static_cast<qsizetype>(length));
  return length;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  r->bReadCalled = true;
  if (r->pSource && r->nSourceOffset < r->nSourceLength) {
    const size_t n = std::min(size * count, r->nSourceLength - r->nSourceOffset);
    std::memcpy(buffer, r->pSource + r->nSourceOffset, n);
    r->nSourceOffset += n;
    r->nBodySent += static_cast<long long>(n);
    return n;
  }
  if (r->bEndOfBody) {
    r->bBodySentWhole = true;
    return 0;
  }
  r->bReadPaused = true;
  return CURL_READFUNC_PAUSE;
}

// A connection is there and the request is about to go.
int onRequestReady(void* user, char*, char*, int, int) {
  static_cast<Request*>(user)->bReachedServer = true;
  return CURL_PREREQFUNC_OK;
}

// Called often while a transfer runs, and once a second while libcurl waits
// inside a call for a server's reply: a cancel ends even that wait.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* r = static_cast<Request*>(user);
  return r->connection->session->bCancelled || r->bAbandoned ? 1 : 0;
}

constexpr std::chrono::milliseconds kTimerSlack{10};

void collectFinished(CURLM* multi) {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Request* owner = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&owner));
    if (!owner) continue;
    owner->bDone = true;
    owner->nResult = message->data.result;
    // libcurl reports every time-out alike; the one that came once the
    // whole time had run out is the bound on it. Its timers count whole
    // milliseconds and may fire a little before the bound.
    owner->bTookTooLong = owner->nResult == CURLE_OPERATION_TIMEDOUT && owner->nWholeTimeLimit > 0 &&
                          std::chrono::steady_clock::now() - owner->tStarted >=
                              std::chrono::milliseconds(owner->nWholeTimeLimit) - kTimerSlack;
  }
}

// The proxy the environment names for the address's scheme, as libcurl
// reads it.
QString environmentProxy(const QString& url) {
  static const char* const forHttps[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", nullptr};
  static const char* const forHttp[] = {"http_proxy", "all_proxy", "ALL_PROXY", nullptr};
  const bool https = url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
  for (const char* const* name = https ? forHttps : forHttp; *name; ++name) {
    const QString value = qEnvironmentVariable(*name);
    if (!value.isEmpty()) return value;
  }
  return QString();
}

} // namespace

Request::~Request() { stop(); }

bool Request::start() {
  if (bStarted) return true;
  tStarted = std::chrono::steady_clock::now();
  if (curl_multi_add_handle(connection->session->multi, easy) != CURLM_OK) return false;
  bStarted = true;
  return true;
}

void Request::stop() {
  if (easy) {
    if (bStarted) curl_multi_remove_handle(connection->session->multi, easy);
    curl_easy_cleanup(easy);
    easy = nullptr;
  }
  bStarted = false;
  curl_slist_free_all(pHeaderList);
  pHeaderList = nullptr;
  curl_slist_free_all(pResolveList);
  pResolveList = nullptr;
}

bool Request::pump(const std::function<bool()>& until) {
  if (!bStarted) return until();
  Session& session = *connection->session;
  std::function<void()> onWait;
  bPumping = true;
  if (eventsRunWhileWaiting(onWait))
    session.runWhileEventsRun([&] { drive(until); }, onWait);
  else
    drive(until);
  bPumping = false;
  // What the transfer's thread saw becomes the calling thread's.
  if (bNewResponse) {
    setLastResponse(strLastResponse);
    bNewResponse = false;
  }
  setLastTransferReachedServer(bReachedServer);
  setLastTransferTimeLimit(bTookTooLong ? static_cast<DWORD>(nWholeTimeLimit) : 0);
  setLastUploadSentWhole(bBodySentWhole);
  return until();
}

void Request::drive(const std::function<bool()>& until) {
  CURLM* multi = connection->session->multi;
  while (!bDone) {
    if (until()) return;
    if (connection->session->bCancelled || bAbandoned) {
      bDone = true;
      nResult = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    collectFinished(multi);
    if (bDone || until()) break;
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
}

void Request::abandon() {
  bAbandoned = true;
  curl_multi_wakeup(connection->session->multi);
}

// ---- the session's thread

void Session::cancel() {
  bCancelled = true;
  curl_multi_wakeup(multi);
}

void Session::serve() {
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return job || bStopping; });
    if (!job) return;
    std::function<void()> run = std::move(job);
    job = nullptr;
    lock.unlock();
    run();
    lock.lock();
  }
}

void Session::runWhileEventsRun(const std::function<void()>& work, const std::function<void()>& onWait,
                                bool cancelOnQuit) {
  // A terminate request ends the wait as it ends modal loops: the transfer
  // is cancelled (at once when the request came before the wait).
  std::optional<ol::vcl::TerminateWatch> terminate;
  if (cancelOnQuit) terminate.emplace([this] { cancel(); });
  QEventLoop loop;
  bool done = false;
  {
    std::lock_guard lock(mutex);
    if (!worker.joinable()) worker = std::thread([this] { serve(); });
    job = [&] {
      work();
      // Posted under the lock: the caller leaves (and the loop goes) only
      // once it sees `done`, so the post never meets a loop being destroyed.
      std::lock_guard doneLock(mutex);
      done = true;
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
      finished.notify_all();
    };
  }
  wake.notify_all();
  if (onWait) onWait();
  loop.exec();
  std::unique_lock lock(mutex);
  if (done) return;
  // The application ended every event loop (it is quitting): the transfer
  // ends now, and its thread is waited for.
  if (cancelOnQuit) {
    lock.unlock();
    cancel();
    lock.lock();
  }
  finished.wait(lock, [&] { return done; });
}

DWORD Request::errorCode() const {
  // A reply whose header lines libcurl would not hold (one line beyond its
  // bound fails as if memory ran out, all of them beyond another as a
  // receive error) is a reply that cannot be parsed, not a local shortage.
  if (!bFtp && !bHeadersComplete &&
      (nResult == CURLE_OUT_OF_MEMORY ||
       (nResult == CURLE_RECV_ERROR && QByteArray(szError).toLower().contains("too large response headers"))))
    return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  return mapCurlError(nResult, szError, bFtp);
}

std::optional<QByteArray> Request::replyHeader(const QByteArray& name) const {
  const QList<QByteArray> lines = baHeaders.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    if (line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) return line.mid(colon + 1).trimmed();
  }
  return std::nullopt;
}

bool configureTransfer(Request& r, const QString& url, const QString& host, int port) {
  Connection& c = *r.connection;
  Session& s = *c.session;
  r.easy = curl_easy_init();
  if (!r.easy) return fail(ERROR_NOT_ENOUGH_MEMORY);
  CURL* e = r.easy;
  curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.szError);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_URL, url.toUtf8().constData());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(e, CURLOPT_READFUNCTION, onRead);
  curl_easy_setopt(e, CURLOPT_READDATA, &r);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.dwConnectTimeout));
  // The library's receive time-out: a transfer that moves too little for
  // that long (a byte a second keeps no transfer alive), a command its
  // server leaves unanswered that long, and a transfer that has not ended
  // after many times that long all fail instead of holding on for ever.
  const DWORD receive = s.dwReceiveTimeout ? s.dwReceiveTimeout : defaultReceiveTimeout();
  const long window = static_cast<long>(std::max<DWORD>(1, (receive + 999) / 1000));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, kMinBytesPerSecond);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, window);
  curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, window);
  curl_easy_setopt(e, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(receive));
  r.nWholeTimeLimit = static_cast<long>(receive) * static_cast<long>(kWholeTransferTimeouts);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, r.nWholeTimeLimit);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onRequestReady);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &r);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &r);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  const QString authorities = caFile();
  if (!authorities.isEmpty()) curl_easy_setopt(e, CURLOPT_CAINFO, authorities.toUtf8().constData());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, r.bFtp ? "ftp" : "http,https");
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // The proxy: FTP always goes direct (an HTTP proxy does not carry an FTP
  // upload); direct mode ignores the environment's proxy variables.
  bool viaProxy = false;
  if (r.bFtp || s.dwAccessType == INTERNET_OPEN_TYPE_DIRECT)
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  else {
    // A named proxy, or the one the environment names (which libcurl takes
    // itself in that mode).
    QString proxy = s.dwAccessType == INTERNET_OPEN_TYPE_PROXY ? s.strProxy : environmentProxy(url);
    if (s.dwAccessType == INTERNET_OPEN_TYPE_PROXY)
      curl_easy_setopt(e, CURLOPT_PROXY, (QStringLiteral("http://") + s.strProxy).toUtf8().constData());
    if (!proxy.isEmpty()) {
      viaProxy = true;
      proxy = normaliseProxyAddress(proxy);
      const int colon = static_cast<int>(proxy.lastIndexOf(QLatin1Char(':')));
      const QString proxyHost = colon >= 0 ? proxy.left(colon) : proxy;
      const int proxyPort = colon >= 0 ? proxy.mid(colon + 1).toInt() : 1080;
      if (!resolveThroughSeam(proxyHost, proxyPort, &r.pResolveList)) return fail(ERROR_INTERNET_NAME_NOT_RESOLVED);
    }
  }
  auto [proxyUser, proxyPassword] = std::pair(c.strProxyUser, c.strProxyPassword);
  if (!r.bFtp && s.dwAccessType == INTERNET_OPEN_TYPE_PRECONFIG && proxyUser.isEmpty() && proxyPassword.isEmpty())
    std::tie(proxyUser, proxyPassword) = preconfiguredProxyCredentials();
  if (!proxyUser.isEmpty() || !proxyPassword.isEmpty()) {
    curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyUser.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyPassword.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  }
  // Behind a proxy the proxy looks the target up.
  if (!viaProxy && !resolveThroughSeam(host, port, &r.pResolveList)) return fail(ERROR_INTERNET_NAME_NOT_RESOLVED);
  if (r.pResolveList) curl_easy_setopt(e, CURLOPT_RESOLVE, r.pResolveList);

  if (!c.strUser.isEmpty()) {
    curl_easy_setopt(e, CURLOPT_USERNAME, c.strUser.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, c.strPassword.toUtf8().constData());
  }
  if (!r.bFtp && !(r.dwFlags & INTERNET_FLAG_NO_COOKIES)) {
    curl_easy_setopt(e, CURLOPT_SHARE, s.share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  }
  return true;
}

DWORD mapCurlError(CURLcode code, const char* detail, bool ftp) {
  switch (code) {
  case CURLE_OK:
    return ERROR_SUCCESS;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    return ERROR_INTERNET_NAME_NOT_RESOLVED;
  case CURLE_COULDNT_CONNECT:
    return ERROR_INTERNET_CANNOT_CONNECT;
  case CURLE_OPERATION_TIMEDOUT:
  case CURLE_FTP_ACCEPT_TIMEOUT:
    return ERROR_INTERNET_TIMEOUT;
  case CURLE_PEER_FAILED_VERIFICATION: {
    const QByteArray text = QByteArray(detail ? detail : "").toLower();
    if (text.contains("subject name") || text.contains("does not match") || text.contains("no alternative"))
      return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    if (text.contains("expired") || text.contains("not yet valid")) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    return ERROR_INTERNET_INVALID_CA;
  }
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE:
    return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
  case CURLE_PARTIAL_FILE:
  case CURLE_RECV_ERROR:
    return ERROR_INTERNET_CONNECTION_ABORTED;
  case CURLE_SEND_ERROR:
    return ERROR_INTERNET_CONNECTION_RESET;
  case CURLE_GOT_NOTHING:
  case CURLE_WEIRD_SERVER_REPLY:
    return ftp ? ERROR_INTERNET_EXTENDED_ERROR : ERROR_HTTP_INVALID_SERVER_RESPONSE;
  case CURLE_URL_MALFORMAT:
    return ERROR_INTERNET_INVALID_URL;
  case CURLE_UNSUPPORTED_PROTOCOL:
    // The addresses of HTTP transfers are always http or https: here libcurl
    // means a reply that is no HTTP (it refuses HTTP/0.9 and unknown
    // versions).
    return ftp ? ERROR_INTERNET_UNRECOGNIZED_SCHEME : ERROR_HTTP_INVALID_SERVER_RESPONSE;
  case CURLE_TOO_MANY_REDIRECTS:
    return ERROR_HTTP_REDIRECT_FAILED;
  case CURLE_ABORTED_BY_CALLBACK:
    return ERROR_INTERNET_OPERATION_CANCELLED;
  case CURLE_OUT_OF_MEMORY:
    return ERROR_NOT_ENOUGH_MEMORY;
  case CURLE_BAD_CONTENT_ENCODING:
    return ERROR_INTERNET_DECODING_FAILED;
  case CURLE_LOGIN_DENIED:
  case CURLE_REMOTE_ACCESS_DENIED:
  case CURLE_UPLOAD_FAILED:
  case CURLE_QUOTE_ERROR:
  case CURLE_REMOTE_FILE_NOT_FOUND:
  case CURLE_FTP_COULDNT_USE_REST:
  case CURLE_FTP_PORT_FAILED:
  case CURLE_FTP_WEIRD_PASV_REPLY:
  case CURLE_FTP_WEIRD_227_FORMAT:
  case CURLE_FTP_CANT_GET_HOST:
  case CURLE_FTP_COULDNT_SET_TYPE:
  case CURLE_FTP_ACCEPT_FAILED:
  case CURLE_REMOTE_DISK_FULL:
    return ERROR_INTERNET_EXTENDED_ERROR;
  default:
    return ftp ? ERROR_INTERNET_EXTENDED_ERROR : ERROR_INTERNET_INTERNAL_ERROR;
  }
}

} // namespace ol::inet::detail
