// Sessions, connections, options, handles and the library's error texts.
#include "platform/wininet/InetTransfer.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <mutex>
#include <map>
#include <utility>

namespace ol::inet {
namespace detail {
namespace {

// Guards both the table and gNextValue. QMutex is not recursive by default, so code that holds it
// must not call the functions below or let a Handle be destroyed, since a destructor may run the
// caller's events and these may look up handles.
QMutex gTableLock;
// Built on first use, so no start-up order between units matters. The caller must hold gTableLock.
// The table's reference keeps an object alive between calls.
std::map<int, std::shared_ptr<Handle>>& table() {
  static std::map<int, std::shared_ptr<Handle>> handles;
  return handles;
}
// Grows by 4 for each handle and is not wound back on a close, so a handle kept after its close
// finds nothing instead of a newer object.
int gNextValue = 0xCC0004;

std::once_flag gCurlInit;

// The longest an FTP server is given to answer the goodbye of a session's end.
constexpr long kMaxGoodbyeSeconds = 3;

} // namespace

int registerHandle(std::shared_ptr<Handle> handle) {
  // Number and entry are made under one lock, so two threads cannot get the same value: the first
  // handle is 0xCC0004, the next 0xCC0008.
  QMutexLocker lock(&gTableLock);
  const int value = gNextValue;
  gNextValue += 4;
  handle->value = value;
  table()[value] = std::move(handle);
  return value;
}

// Hands out a shared reference, so the object stays alive for the caller even if another thread
// closes the handle meanwhile. Null means the value is not, or no longer, in the table.
std::shared_ptr<Handle> findHandle(HINTERNET value) {
  const auto key = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(value));
  // Null and negative values are refused, and so are values too wide for the int key: without the
  // upper bound 0x100CC0004 would be cut down to 0xCC0004 and find someone else's object.
  if (key <= 0 || key > INT32_MAX) return nullptr;
  QMutexLocker lock(&gTableLock);
  const auto it = table().find(static_cast<int>(key));
  return it == table().end() ? nullptr : it->second;
}

bool removeHandle(HINTERNET value) {
  std::shared_ptr<Handle> gone; // destroyed outside the lock
  const auto key = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(value));
  QMutexLocker lock(&gTableLock);
  const auto it = table().find(static_cast<int>(key));
  if (it == table().end()) return false;
  gone = std::move(it->second);
  table().erase(it);
  // The entry is already out of the table, so the lock can go before the last reference may. A
  // session's end can take seconds and run the caller's events, which would block on gTableLock if
  // it were still held.
  lock.unlock();
  return true;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

HINTERNET failHandle(DWORD code) {
  SetLastError(code);
  return nullptr;
}

// Tells two errors apart: a value that is unknown or belongs to another kind of object is an
// invalid handle, while a connection of the other service is a handle of the wrong type. The last
// error is left alone on success.
std::shared_ptr<Connection> connectionFor(HINTERNET handle, DWORD service) {
  auto connection = findAs<Connection>(handle, Kind::Connection);
  if (!connection)
    SetLastError(ERROR_INVALID_HANDLE);
  else if (connection->dwService != service) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    connection.reset();
  }
  return connection;
}

Session::Session() : Handle(Kind::Session) {
  // libcurl's global set-up must come before its other calls and is not safe to run from several
  // threads in every build, so the first session of the process does it and others wait for it.
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi = curl_multi_init();
  share = curl_share_init();
  // Only cookies are shared; kept connections belong to the multi handle. No lock callbacks are
  // set here, which holds only as long as one thread at a time drives the session's transfers.
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

// The order matters. The connections go first, as their goodbye may need the worker thread; then
// the worker is told to stop and joined; the share handle goes last, when no transfer can use it
// any more.
Session::~Session() {
  closeConnections();
  {
    // The flag changes under the mutex so that a worker that has just checked it and is about to
    // sleep on the condition cannot miss the wake-up.
    std::lock_guard lock(mutex);
    bStopping = true;
  }
  wake.notify_all();
  // The worker may not have been started, and a thread that is not joinable must not be joined.
  if (worker.joinable()) worker.join();
  curl_share_cleanup(share);
}

void Session::closeConnections() {
  // From here on the local variable alone owns the multi handle. The member is already null while
  // the caller's events may run below.
  CURLM* kept = std::exchange(multi, nullptr);
  // Without an FTP login there is nobody to say goodbye to, so the clean-up needs no bound and no
  // event loop.
  if (!bFtpLogin) {
    curl_multi_cleanup(kept);
    return;
  }
  // libcurl sends QUIT to each FTP server it is still logged in to when the
  // multi handle goes, and waits for the reply as long as the transfer added
  // to the handle last may wait for one (the handle that closes kept
  // connections takes that transfer's time-outs): a transfer added last
  // that may wait only a short while bounds the goodbye. A server that is
  // there answers QUIT at once.
  const DWORD receive = dwReceiveTimeout ? dwReceiveTimeout : defaultReceiveTimeout();
  // Milliseconds are rounded up to whole seconds and kept between 1 and 3: 1500 gives 2, the usual
  // 30000 gives 30 and so 3. The lower bound matters because libcurl takes 0 as its own, much
  // longer, default.
  const long goodbye = std::clamp<long>(static_cast<long>((receive + 999) / 1000), 1, kMaxGoodbyeSeconds);
  if (CURL* last = curl_easy_init()) {
    curl_easy_setopt(last, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(last, CURLOPT_SERVER_RESPONSE_TIMEOUT, goodbye);
    // The transfer is never run; adding it is enough. It is taken out again at once because an
    // easy handle must leave its multi handle before it is cleaned up.
    if (curl_multi_add_handle(kept, last) == CURLM_OK) curl_multi_remove_handle(kept, last);
    curl_easy_cleanup(last);
  }
  std::function<void()> onWait;
  if (eventsRunWhileWaiting(onWait))
    // Nothing can cancel the goodbye; it is bounded, and waited for.
    runWhileEventsRun([kept] { curl_multi_cleanup(kept); }, onWait, false);
  else
    curl_multi_cleanup(kept);
}

// A colon marks an IPv6 address, as the host comes without its port. An address already in
// brackets is left as it is, so calling this twice does no harm.
QString hostForUrl(const QString& host) {
  return host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
             ? QLatin1Char('[') + host + QLatin1Char(']')
             : host;
}

QByteArray escapeObject(const QString& object) {
  const QByteArray utf8 = object.toUtf8();
  QByteArray out;
  out.reserve(utf8.size());
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Keeps escapes the caller already made from being escaped again. "a b%2Fc%" becomes
    // "a%20b%2Fc%25": the space is escaped, "%2F" stays, and the last "%" has no two hex digits
    // after it.
    const bool escapeStarts = c == '%' && i + 2 < utf8.size() && isHex(utf8[i + 1]) && isHex(utf8[i + 2]);
    if (c <= 0x20 || c >= 0x7F || (c == '%' && !escapeStarts)) {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      // The high four bits come first, then the low four: the UTF-8 bytes C3 A9 of one accented
      // letter become "%C3%A9".
      out += hex[c >> 4];
      out += hex[c & 15];
    } else
      out += static_cast<char>(c);
  }
  return out;
}

} // namespace detail

// ---------------------------------------------------------------- seams

namespace {
// The installed object stays the installer's: only its address is kept here, so it must outlive
// its use or be replaced by null first. The same goes for gProxySource.
std::atomic<HostResolver*> gResolver{nullptr};
// Guards the settings that are not atomic: the certificate file, the write observer and the proxy
// credentials.
QMutex gSettingsLock;
QString gCaFile;
std::atomic<DWORD> gReceiveTimeout{30000};
std::atomic<SystemProxySource*> gProxySource{nullptr};
std::function<void(DWORD)> gWriteObserver;
// These results belong to a thread, like the last error. What the session's own thread might set
// here would not be seen by the caller, so they have to be set on the calling thread.
thread_local QString tLastResponse;
thread_local bool tLastReachedServer = false;
thread_local DWORD tLastTimeLimit = 0;
thread_local bool tLastUploadSentWhole = false;
// The innermost EventsWhileWaiting of the thread.
thread_local bool tEventsActive = false;
thread_local std::function<void()> tOnWait;
} // namespace

void installResolver(HostResolver* resolver) { gResolver.store(resolver); }
void setCertificateAuthorities(const QString& pemFile) {
  QMutexLocker lock(&gSettingsLock);
  gCaFile = pemFile;
}
void setDefaultReceiveTimeout(DWORD milliseconds) { gReceiveTimeout.store(milliseconds); }
DWORD defaultReceiveTimeout() { return gReceiveTimeout.load(); }
void installSystemProxySource(SystemProxySource* source) { gProxySource.store(source); }
void setWriteObserver(std::function<void(DWORD)> observer) {
  QMutexLocker lock(&gSettingsLock);
  gWriteObserver = std::move(observer);
}

// Puts the outer wait's callback aside and takes its place, so waits can be nested. Objects must
// end in the reverse order of their making and on the same thread, as each one restores what it
// found.
EventsWhileWaiting::EventsWhileWaiting(std::function<void()> onWait)
    : previousOnWait(std::move(tOnWait)), bPreviousActive(tEventsActive) {
  tOnWait = std::move(onWait);
  tEventsActive = true;
}

EventsWhileWaiting::~EventsWhileWaiting() {
  tOnWait = std::move(previousOnWait);
  tEventsActive = bPreviousActive;
}

bool lastTransferReachedServer() { return tLastReachedServer; }
DWORD lastTransferTimeLimit() { return tLastTimeLimit; }
bool lastUploadSentWhole() { return tLastUploadSentWhole; }

namespace detail {

void setLastResponse(const QString& text) { tLastResponse = text; }
void setLastTransferReachedServer(bool reached) { tLastReachedServer = reached; }
void setLastTransferTimeLimit(DWORD milliseconds) { tLastTimeLimit = milliseconds; }
void setLastUploadSentWhole(bool whole) { tLastUploadSentWhole = whole; }

// True only on the application's main thread, inside an EventsWhileWaiting and with an application
// object present; elsewhere the caller has to block. The callback is handed over as a copy, and
// onWait is left untouched when the answer is false.
bool eventsRunWhileWaiting(std::function<void()>& onWait) {
  const QCoreApplication* application = QCoreApplication::instance();
  if (!tEventsActive || !application || QThread::currentThread() != application->thread()) return false;
  onWait = tOnWait;
  return true;
}

namespace {
QString gProxyUser, gProxyPassword;
}

void setPreconfiguredProxyCredentials(const QString& user, const QString& password) {
  QMutexLocker lock(&gSettingsLock);
  gProxyUser = user;
  gProxyPassword = password;
}

std::pair<QString, QString> preconfiguredProxyCredentials() {
  QMutexLocker lock(&gSettingsLock);
  return {gProxyUser, gProxyPassword};
}

void notifyWrite(DWORD bytes) {
  // The observer is copied under the lock and called without it, so it may itself call
  // setWriteObserver without a deadlock. One that is replaced at that moment may still get this
  // last call.
  std::function<void(DWORD)> observer;
  {
    QMutexLocker lock(&gSettingsLock);
    observer = gWriteObserver;
  }
  if (observer) observer(bytes);
}

QString caFile() {
  QMutexLocker lock(&gSettingsLock);
  return gCaFile;
}

// Adds a look-up of `host` through the installed resolver to the list
// libcurl consults before its own resolver. False when the resolver does
// not know the name.
bool resolveThroughSeam(const QString& host, int port, curl_slist** list) {
  HostResolver* resolver = gResolver.load();
  // True here means that libcurl may go on, not that an address was found: the list stays as it
  // was and libcurl looks the name up itself.
  if (!resolver || host.isEmpty()) return true;
  QString bare = host;
  if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']'))) bare = bare.mid(1, bare.size() - 2);
  // Sixteen bytes hold an IPv6 address, the larger of the two forms. The result is not used; only
  // whether the text parses counts, since a numeric address needs no look-up.
  unsigned char address4or6[16];
  const QByteArray numeric = bare.toLatin1();
  if (inet_pton(AF_INET, numeric.constData(), address4or6) == 1 ||
      inet_pton(AF_INET6, numeric.constData(), address4or6) == 1)
    return true;
  const std::optional<QString> address = resolver->resolve(bare);
  if (!address) return false;
  const QByteArray entry = (bare + QLatin1Char(':') + QString::number(port) + QLatin1Char(':') + *address).toUtf8();
  *list = curl_slist_append(*list, entry.constData());
  return true;
}

} // namespace detail

// ---------------------------------------------------------------- messages

namespace {
// A message text ends in CR LF as the system's do; an unknown code has none.
QString lookupMessage(const std::map<DWORD, const char*>& texts, DWORD code) {
  const auto it = texts.find(code);
  return it == texts.end() ? QString() : QString::fromLatin1(it->second) + QStringLiteral("\r\n");
}
} // namespace

// Knows the internet library's own codes only. The calls here also set system codes such as
// ERROR_INVALID_HANDLE, whose texts systemMessage has; an empty result tells the caller to try
// there.
QString libraryMessage(DWORD code) {
  static const std::map<DWORD, const char*> texts = {
      {ERROR_INTERNET_OUT_OF_HANDLES, "No more handles could be generated at this time."},
      {ERROR_INTERNET_TIMEOUT, "The operation timed out."},
      {ERROR_INTERNET_EXTENDED_ERROR, "The server returned extended information."},
      {ERROR_INTERNET_INTERNAL_ERROR, "An internal error occurred in the internet library."},
      {ERROR_INTERNET_INVALID_URL, "The URL is invalid."},
      {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The URL does not use a recognized protocol."},
      {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name or address could not be resolved."},
      {ERROR_INTERNET_INVALID_OPTION, "The option is not valid."},
      {ERROR_INTERNET_INCORRECT_PASSWORD, "The password was not accepted."},
      {ERROR_INTERNET_LOGIN_FAILURE, "The login attempt failed."},
      {ERROR_INTERNET_INVALID_OPERATION, "The operation is not valid."},
      {ERROR_INTERNET_OPERATION_CANCELLED, "The operation was cancelled."},
      {ERROR_INTERNET_INCORRECT_HANDLE_TYPE, "The handle is of the wrong type for this operation."},
      {ERROR_INTERNET_INCORRECT_HANDLE_STATE, "The handle is in the wrong state for this operation."},
      {ERROR_INTERNET_CANNOT_CONNECT, "A connection with the server could not be established."},
      {ERROR_INTERNET_CONNECTION_ABORTED, "The connection with the server was terminated abnormally."},
      {ERROR_INTERNET_CONNECTION_RESET, "The connection with the server was reset."},
      {ERROR_INTERNET_FORCE_RETRY, "The request needs to be sent again."},
      {ERROR_INTERNET_SEC_CERT_DATE_INVALID, "The server's certificate has expired or is not yet valid."},
      {ERROR_INTERNET_SEC_CERT_CN_INVALID, "The server's certificate does not name this server."},
      {ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR,
       "The application is moving from an SSL to a non-SSL connection because of a redirect."},
      {ERROR_INTERNET_INVALID_CA, "The server's certificate was issued by an authority that is not trusted."},
      {ERROR_HTTP_HEADER_NOT_FOUND, "The requested header could not be found."},
      {ERROR_HTTP_INVALID_SERVER_RESPONSE, "The server response could not be parsed."},
      {ERROR_HTTP_INVALID_HEADER, "The supplied header is invalid."},
      {ERROR_HTTP_INVALID_QUERY_REQUEST, "The request made to query the reply is invalid."},
      {ERROR_HTTP_HEADER_ALREADY_EXISTS, "The header could not be added because it already exists."},
      {ERROR_HTTP_REDIRECT_FAILED, "The redirection failed."},
      {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "A secure connection with the server could not be set up."},
      {ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION, "The redirection requires user confirmation."},
      {ERROR_INTERNET_DECODING_FAILED, "The content of the reply could not be decoded."},
  };
  return lookupMessage(texts, code);
}

QString systemMessage(DWORD code) {
  static const std::map<DWORD, const char*> texts = {
      {ERROR_SUCCESS, "The operation completed successfully."},
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
      {ERROR_ACCESS_DENIED, "Access is denied."},
      {ERROR_INVALID_HANDLE, "The handle is invalid."},
      {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory is available to process this command."},
      {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
      {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
      {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
      {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
  };
  return lookupMessage(texts, code);
}

// The reverse of toHandle: gives back the number under which the object stands in the table.
int handleValue(HINTERNET handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

QString normaliseProxyAddress(const QString& proxy) {
  QString text = proxy.trimmed();
  const int scheme = static_cast<int>(text.indexOf(QLatin1String("://")));
  if (scheme >= 0) text = text.mid(scheme + 3);
  // The last "@" is taken because a password may contain one itself.
  const int at = static_cast<int>(text.lastIndexOf(QLatin1Char('@')));
  if (at >= 0) text = text.mid(at + 1);
  const int slash = static_cast<int>(text.indexOf(QLatin1Char('/')));
  if (slash >= 0) text = text.left(slash);
  return text;
}

} // namespace ol::inet

using namespace ol::inet;
using namespace ol::inet::detail;

// ---------------------------------------------------------------- sessions

HINTERNET InternetOpenW(const QString& agent, DWORD accessType, const QString& proxy, const QString&, DWORD) {
  // Other access types are refused before anything is allocated.
  if (accessType != INTERNET_OPEN_TYPE_DIRECT && accessType != INTERNET_OPEN_TYPE_PROXY &&
      accessType != INTERNET_OPEN_TYPE_PRECONFIG)
    return failHandle(ERROR_INVALID_PARAMETER);
  auto session = std::make_shared<Session>();
  // Either handle may be missing when memory is short. The session is not registered yet, so
  // leaving here destroys it along with whatever was made.
  if (!session->multi || !session->share) return failHandle(ERROR_NOT_ENOUGH_MEMORY);
  session->strAgent = agent;
  session->dwAccessType = accessType;
  // A proxy named with another access type is dropped, so strProxy is set only when it is to be
  // used.
  session->strProxy = accessType == INTERNET_OPEN_TYPE_PROXY ? proxy : QString();
  SetLastError(ERROR_SUCCESS);
  return toHandle(registerHandle(session));
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length) {
  auto h = findHandle(handle);
  if (!h) return fail(ERROR_INVALID_HANDLE);
  if (!buffer) return fail(ERROR_INVALID_PARAMETER);
  switch (option) {
  case INTERNET_OPTION_CONNECT_TIMEOUT:
  case INTERNET_OPTION_RECEIVE_TIMEOUT:
  case INTERNET_OPTION_SEND_TIMEOUT: {
    if (length < sizeof(DWORD)) return fail(ERROR_INSUFFICIENT_BUFFER);
    // Time-outs are kept by the session alone. Setting one through a connection therefore changes
    // it for all connections of that session.
    std::shared_ptr<Session> session;
    if (h->kind == Kind::Session)
      session = std::static_pointer_cast<Session>(h);
    else if (h->kind == Kind::Connection)
      session = std::static_pointer_cast<Connection>(h)->session;
    else
      return fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    const DWORD value = *static_cast<const DWORD*>(buffer);
    if (option == INTERNET_OPTION_CONNECT_TIMEOUT)
      session->dwConnectTimeout = value;
    else
      session->dwReceiveTimeout = value;
    return TRUE;
  }
  case INTERNET_OPTION_PROXY_USERNAME:
  case INTERNET_OPTION_PROXY_PASSWORD: {
    if (h->kind != Kind::Connection) return fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    auto connection = std::static_pointer_cast<Connection>(h);
    // For text the length counts UTF-16 units, not bytes as for the time-outs above. Exactly that
    // many are read, so the count may include the terminator or not: five units holding "user" and
    // a zero give "user".
    QString text = QString::fromUtf16(static_cast<const char16_t*>(buffer), length);
    const int nul = static_cast<int>(text.indexOf(QChar(0)));
    if (nul >= 0) text.truncate(nul);
    (option == INTERNET_OPTION_PROXY_USERNAME ? connection->strProxyUser : connection->strProxyPassword) = text;
    return TRUE;
  }
  default:
    return fail(ERROR_INTERNET_INVALID_OPTION);
  }
}

BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, void* buffer, DWORD* length) {
  // Just the desktop's proxy settings can be asked for, and these belong to no handle, so a handle
  // that is given is an error too.
  if (option != INTERNET_OPTION_PER_CONNECTION_OPTION || handle) return fail(ERROR_INTERNET_INVALID_OPTION);
  if (!buffer || !length || *length < sizeof(INTERNET_PER_CONN_OPTION_LISTW)) return fail(ERROR_INVALID_PARAMETER);
  auto* list = static_cast<INTERNET_PER_CONN_OPTION_LISTW*>(buffer);
  if (list->dwOptionCount && !list->pOptions) return fail(ERROR_INVALID_PARAMETER);
  // Asked for once, before the loop, so that all entries are answered from the same state of the
  // settings.
  SystemProxySettings settings;
  SystemProxySource* source = gProxySource.load();
  if (!(source ? source->query(settings) : querySystemProxy(settings))) return fail(ERROR_INTERNET_INTERNAL_ERROR);
  for (DWORD i = 0; i < list->dwOptionCount; ++i) {
    INTERNET_PER_CONN_OPTIONW& entry = list->pOptions[i];
    switch (entry.dwOption) {
    case INTERNET_PER_CONN_FLAGS:
      entry.dwValue = settings.dwFlags;
      break;
    case INTERNET_PER_CONN_PROXY_SERVER:
      entry.pszValue = settings.strProxyServer;
      break;
    case INTERNET_PER_CONN_PROXY_BYPASS:
      entry.pszValue = settings.strBypass;
      break;
    case INTERNET_PER_CONN_AUTOCONFIG_URL:
      entry.pszValue = settings.strAutoConfigUrl;
      break;
    case INTERNET_PER_CONN_AUTODISCOVERY_FLAGS:
      entry.dwValue = 0;
      break;
    default:
      // Tells the caller which entry was not understood, counted from 0. Entries before it have
      // already been filled in.
      list->dwOptionError = i;
      return fail(ERROR_INTERNET_INVALID_OPTION);
    }
  }
  return TRUE;
}

HINTERNET InternetConnectW(HINTERNET sessionHandle, const QString& serverName, INTERNET_PORT port,
                           const QString& userName, const QString& password, DWORD service, DWORD flags, DWORD_PTR) {
  auto session = findAs<Session>(sessionHandle, Kind::Session);
  if (!session) return failHandle(ERROR_INVALID_HANDLE);
  if (serverName.isEmpty() || (service != INTERNET_SERVICE_FTP && service != INTERNET_SERVICE_HTTP))
    return failHandle(ERROR_INVALID_PARAMETER);
  auto connection = std::make_shared<Connection>();
  // This reference keeps the session, and with it the kept connections and cookies, alive until
  // the last of its connections is gone, even when the session's handle is closed first.
  connection->session = session;
  connection->strHost = serverName;
  connection->dwService = service;
  connection->dwFlags = flags;
  connection->strUser = userName;
  connection->strPassword = password;
  if (service == INTERNET_SERVICE_FTP) {
    connection->nPort = port ? port : INTERNET_DEFAULT_FTP_PORT;
    // The library logs in anonymously when no user is named.
    if (connection->strUser.isEmpty()) {
      connection->strUser = QStringLiteral("anonymous");
      // Only a null password is replaced. An empty one was given on purpose and is sent as it is.
      if (connection->strPassword.isNull()) connection->strPassword = QStringLiteral("anonymous@");
    }
    // FTP logs in at once, before there is a handle, so a failed login leaves nothing for the
    // caller to close. An HTTP connection only notes its data here and reaches the network with
    // its first request.
    if (!ftpLogin(connection)) return nullptr;
  } else
    connection->nPort = port ? port : INTERNET_DEFAULT_HTTP_PORT;
  SetLastError(ERROR_SUCCESS);
  return toHandle(registerHandle(connection));
}

// Reports success without trying the network; a missing connection shows only when a transfer
// fails.
DWORD InternetAttemptConnect(DWORD) { return ERROR_SUCCESS; }

BOOL InternetCloseHandle(HINTERNET handle) {
  // This reference keeps the object alive to the end of the call, although removeHandle takes the
  // table's.
  auto h = findHandle(handle);
  if (!h) return fail(ERROR_INVALID_HANDLE);
  BOOL ok = TRUE;
  // Transfers are cancelled explicitly because removing the handle need not destroy the session:
  // its connections may still hold it.
  if (h->kind == Kind::Session) std::static_pointer_cast<Session>(h)->cancel();
  if (h->kind == Kind::Request) {
    auto request = std::static_pointer_cast<Request>(h);
    // Without this branch the code below would pump or stop a transfer that a call further up the
    // stack is still driving.
    if (request->bPumping) {
      // Closed by an event handler while one of its own calls waits: the
      // transfer ends, and that call, which holds it, frees it.
      request->abandon();
      removeHandle(handle);
      return TRUE;
    }
    // Closing an FTP file ends its upload: the rest of the transfer runs
    // here and its outcome is this call's result.
    if (request->bFtp && request->bStarted && !request->bDone) {
      // The end is marked before the transfer goes on, so that libcurl finds it when it next asks
      // for data and does not pause again.
      request->bEndOfBody = true;
      if (request->bReadPaused) {
        request->bReadPaused = false;
        curl_easy_pause(request->easy, CURLPAUSE_CONT);
      }
      // The condition never holds, so this returns only when the transfer has ended. Events may
      // run meanwhile, and a second close of the same handle then takes the branch above.
      request->pump([] { return false; });
      // The handle is closed even when the upload failed; FALSE here reports the upload's outcome,
      // not a handle that is still open.
      if (request->nResult != CURLE_OK) ok = fail(request->errorCode());
    }
    request->stop();
  }
  // The result does not matter: an event handler may have removed the handle during the pump.
  removeHandle(handle);
  return ok;
}

BOOL InternetGetLastResponseInfoW(DWORD* error, char16_t* buffer, DWORD* bufferLength) {
  if (!bufferLength) return fail(ERROR_INVALID_PARAMETER);
  if (error) *error = 0;
  const QString& text = tLastResponse;
  // The buffer must have room for the terminator as well, which the reported length leaves out: a
  // text of 5 characters needs 6, yet 5 is reported. An empty text still needs room for 1.
  if (!buffer || *bufferLength <= static_cast<DWORD>(text.size())) {
    *bufferLength = static_cast<DWORD>(text.size());
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy(text.utf16(), text.utf16() + text.size(), buffer);
  buffer[text.size()] = 0;
  *bufferLength = static_cast<DWORD>(text.size());
  return TRUE;
}
