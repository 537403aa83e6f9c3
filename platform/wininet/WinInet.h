// The platform's internet library as the system calls it: sessions,
// connections, HTTP requests and FTP files behind opaque handles, the
// library's error numbers through GetLastError, and its message texts.
// Underneath is libcurl.
//
// Wide strings are QString; a null QString stands for a null pointer where
// the library tells the two apart (user names, passwords, proxy names).
// Certificates are always verified, against the system's store unless a
// test names its own authority. In direct mode no proxy is taken from the
// environment.
#pragma once
#include "platform/win32/LastError.h"
#include "platform/win32/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;
#include <functional>
#include <optional>

using HINTERNET = void*;
using INTERNET_PORT = WORD;
using DWORD_PTR = uintptr_t;

// ---------------------------------------------------------------- constants

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

constexpr DWORD INTERNET_SERVICE_FTP = 1;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;

constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
constexpr INTERNET_PORT INTERNET_DEFAULT_FTP_PORT = 21;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
constexpr DWORD INTERNET_FLAG_NO_COOKIES = 0x00080000;
constexpr DWORD INTERNET_FLAG_RESYNCHRONIZE = 0x00000800;
constexpr DWORD INTERNET_FLAG_HYPERLINK = 0x00000400;
constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
constexpr DWORD INTERNET_FLAG_FORMS_SUBMIT = 0x00000040;

constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
constexpr DWORD INTERNET_OPTION_PROXY_USERNAME = 43;
constexpr DWORD INTERNET_OPTION_PROXY_PASSWORD = 44;
constexpr DWORD INTERNET_OPTION_PER_CONNECTION_OPTION = 75;

constexpr DWORD INTERNET_PER_CONN_FLAGS = 1;
constexpr DWORD INTERNET_PER_CONN_PROXY_SERVER = 2;
constexpr DWORD INTERNET_PER_CONN_PROXY_BYPASS = 3;
constexpr DWORD INTERNET_PER_CONN_AUTOCONFIG_URL = 4;
constexpr DWORD INTERNET_PER_CONN_AUTODISCOVERY_FLAGS = 5;

constexpr DWORD PROXY_TYPE_DIRECT = 0x1;
constexpr DWORD PROXY_TYPE_PROXY = 0x2;
constexpr DWORD PROXY_TYPE_AUTO_PROXY_URL = 0x4;
constexpr DWORD PROXY_TYPE_AUTO_DETECT = 0x8;

constexpr DWORD HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;
constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD HTTP_ADDREQ_FLAG_COALESCE = 0x40000000;
constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr DWORD HTTP_QUERY_CONTENT_ENCODING = 29;
constexpr DWORD HTTP_QUERY_LOCATION = 33;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

constexpr DWORD HSR_INITIATE = 8;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FTP_TRANSFER_TYPE_ASCII = 1;
constexpr DWORD FTP_TRANSFER_TYPE_BINARY = 2;

// The library's error numbers.
constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
constexpr DWORD ERROR_INTERNET_LOGIN_FAILURE = 12015;
constexpr DWORD ERROR_INTERNET_INVALID_OPERATION = 12016;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_FORCE_RETRY = 12032;
constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_HTTP_INVALID_HEADER = 12153;
constexpr DWORD ERROR_HTTP_INVALID_QUERY_REQUEST = 12154;
constexpr DWORD ERROR_HTTP_HEADER_ALREADY_EXISTS = 12155;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr DWORD ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION = 12168;
constexpr DWORD ERROR_INTERNET_DECODING_FAILED = 12175;

// ---------------------------------------------------------------- records

// One entry of a per-connection query. The library hands texts back as
// strings the caller owns; here they are plain values.
struct INTERNET_PER_CONN_OPTIONW {
  DWORD dwOption = 0;
  DWORD dwValue = 0;
  QString pszValue;
};

struct INTERNET_PER_CONN_OPTION_LISTW {
  DWORD dwSize = sizeof(INTERNET_PER_CONN_OPTION_LISTW);
  QString pszConnection; // null: the default connection
  DWORD dwOptionCount = 0;
  DWORD dwOptionError = 0;
  INTERNET_PER_CONN_OPTIONW* pOptions = nullptr;
};

struct INTERNET_BUFFERSW {
  DWORD dwStructSize = sizeof(INTERNET_BUFFERSW);
  INTERNET_BUFFERSW* Next = nullptr;
  const char16_t* lpcszHeader = nullptr;
  DWORD dwHeadersLength = 0;
  DWORD dwHeadersTotal = 0;
  void* lpvBuffer = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBufferTotal = 0;
  DWORD dwOffsetLow = 0;
  DWORD dwOffsetHigh = 0;
};

// ---------------------------------------------------------------- calls

HINTERNET InternetOpenW(const QString& agent, DWORD accessType, const QString& proxy, const QString& proxyBypass,
                        DWORD flags);
// Numbers take a DWORD buffer of 4 bytes; texts a char16_t buffer and their
// length in characters.
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length);
// Only INTERNET_OPTION_PER_CONNECTION_OPTION with no handle: the desktop's
// proxy settings (buffer: INTERNET_PER_CONN_OPTION_LISTW).
BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, void* buffer, DWORD* length);
// HTTP connects lazily, when the first request is sent. FTP connects and
// logs in here, so that a refused connection or login fails this call.
HINTERNET InternetConnectW(HINTERNET session, const QString& serverName, INTERNET_PORT port, const QString& userName,
                           const QString& password, DWORD service, DWORD flags, DWORD_PTR context);
DWORD InternetAttemptConnect(DWORD reserved);
BOOL InternetCloseHandle(HINTERNET handle);

// `acceptTypes` null: no Accept header. Without INTERNET_FLAG_NO_AUTO_REDIRECT
// a GET or HEAD follows up to 10 redirects to http and https addresses; other
// requests hand the redirect reply back. A redirect from https to http fails
// with ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR; one to another origin (scheme,
// host or port) goes without the Authorization header and the connection's
// user name and password.
HINTERNET HttpOpenRequestW(HINTERNET connection, const QString& verb, const QString& objectName, const QString& version,
                           const QString& referrer, const QStringList* acceptTypes, DWORD flags, DWORD_PTR context);
// `length` in characters, or DWORD(-1) for the whole text; one or more
// "Name: value" lines separated by CR LF.
BOOL HttpAddRequestHeadersW(HINTERNET request, const QString& headers, DWORD length, DWORD modifiers);
// Returns once the reply's headers have arrived; the body is read with
// InternetReadFile, which reports an error that came after the headers.
BOOL HttpSendRequestW(HINTERNET request, const QString& headers, DWORD headersLength, const void* optional,
                      DWORD optionalLength);
// Starts a request whose body follows through InternetWriteFile; the body's
// length is the request's Content-Length header (or the total given in
// `buffersIn`). HttpEndRequestW then waits for the reply's headers.
BOOL HttpSendRequestExW(HINTERNET request, const INTERNET_BUFFERSW* buffersIn, INTERNET_BUFFERSW* buffersOut,
                        DWORD flags, DWORD_PTR context);
BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERSW* buffersOut, DWORD flags, DWORD_PTR context);
// Texts go into a char16_t buffer whose size `bufferLength` gives in bytes
// (set to the bytes written, or to the bytes needed with
// ERROR_INSUFFICIENT_BUFFER); HTTP_QUERY_FLAG_NUMBER gives a DWORD.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index);

// Opens the remote file for writing (GENERIC_WRITE only) on a logged-in FTP
// connection; the data goes with InternetWriteFile and closing the handle
// ends the transfer.
HINTERNET FtpOpenFileW(HINTERNET connection, const QString& fileName, DWORD access, DWORD flags, DWORD_PTR context);

// A GET of a whole http or https address on a session, with extra headers;
// no redirect is followed.
HINTERNET InternetOpenUrlW(HINTERNET session, const QString& url, const QString& headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);

BOOL InternetWriteFile(HINTERNET file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten);
BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD bytesToRead, DWORD* bytesRead);

// The library's dialog for an error of a request. For
// ERROR_INTERNET_INCORRECT_PASSWORD after a proxy's 407 reply it asks for the
// proxy's user name and password (a modal form, on the user-interface
// thread whatever thread calls); given, they serve every later session that
// takes the desktop's proxy settings, and the result is
// ERROR_INTERNET_FORCE_RETRY. Cancelled: ERROR_CANCELLED. Other errors:
// ERROR_SUCCESS without a dialog.
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD FLAGS_ERROR_UI_FILTER_FOR_ERRORS = 0x01;
constexpr DWORD FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS = 0x02;
constexpr DWORD FLAGS_ERROR_UI_FLAGS_GENERATE_DATA = 0x04;
DWORD InternetErrorDlg(QWidget* parent, HINTERNET request, DWORD error, DWORD flags, void** data);

// The last reply an FTP server gave this thread (all its lines, CR LF
// ended). `bufferLength` in characters: the length of the text on return,
// or the characters needed with ERROR_INSUFFICIENT_BUFFER.
BOOL InternetGetLastResponseInfoW(DWORD* error, char16_t* buffer, DWORD* bufferLength);

namespace ol::inet {

// The library's description of one of its error numbers, ending in CR LF;
// empty for a number it does not know.
QString libraryMessage(DWORD code);
// The system's description of a general error code (0, 2, 5, 6, 8, 87, 122,
// ...), ending in CR LF; empty for a code it does not know.
QString systemMessage(DWORD code);

// The handle's number as the library would print it.
int handleValue(HINTERNET handle);

// ---- seams

// Answers name look-ups instead of the system's resolver: an address for
// the name, or none when the name is unknown (the call then fails with
// ERROR_INTERNET_NAME_NOT_RESOLVED and nothing leaves the machine).
// Numeric addresses are never looked up.
class HostResolver {
public:
  virtual ~HostResolver() = default;
  virtual std::optional<QString> resolve(const QString& host) = 0;
};
// Not owned; null goes back to the system's resolver.
void installResolver(HostResolver* resolver);

// The certificate authorities to trust instead of the system's store (a
// PEM file); empty goes back to the system's store.
void setCertificateAuthorities(const QString& pemFile);

// The receive time-out of sessions that set none (the library's own default
// unless changed). A transfer fails with ERROR_INTERNET_TIMEOUT when it moves
// fewer than kMinBytesPerSecond for that long, when a server leaves a
// command unanswered that long, or when it has not ended after
// kWholeTransferTimeouts times that long in all.
void setDefaultReceiveTimeout(DWORD milliseconds);
DWORD defaultReceiveTimeout();
// Far below any working line, far above a server that trickles a byte now
// and then to keep the connection open.
constexpr long kMinBytesPerSecond = 1024;
// Half an hour at the default: room for the largest page on a slow line.
constexpr DWORD kWholeTransferTimeouts = 60;

// While one lives on the user-interface thread, the calls of that thread let
// its events run whenever they wait for the network: the transfer goes on on
// a thread of the session's own and the caller runs a local event loop, so
// windows keep painting and answering. An event handler may end such a wait
// at once by closing the session's handle, and a terminate request of the
// application (TApplication::Terminate) ends it, and every later one, as it
// ends modal loops; the call then fails with
// ERROR_INTERNET_OPERATION_CANCELLED. `onWait` runs on the calling thread
// each time a wait begins. Scopes nest; on other threads they change
// nothing.
class EventsWhileWaiting {
public:
  explicit EventsWhileWaiting(std::function<void()> onWait = nullptr);
  ~EventsWhileWaiting();
  EventsWhileWaiting(const EventsWhileWaiting&) = delete;
  EventsWhileWaiting& operator=(const EventsWhileWaiting&) = delete;

private:
  std::function<void()> previousOnWait;
  bool bPreviousActive;
};

// Whether the transfer that the calling thread's calls drove last had
// reached its server (a connection made, or a kept one taken up) before it
// ended: a time-out then came from a server that stopped answering, not from
// one that could not be reached.
bool lastTransferReachedServer();
// The bound on the whole time of a transfer (kWholeTransferTimeouts receive
// time-outs) when it was that bound which ended the calling thread's last
// transfer with ERROR_INTERNET_TIMEOUT; 0 when the transfer ended otherwise.
DWORD lastTransferTimeLimit();
// Whether the calling thread's last transfer, an upload, had sent the whole
// of what it was given before it ended (an FTP file closed and then
// cancelled or failed while its server was to confirm it had gone out
// whole).
bool lastUploadSentWhole();

// The desktop's proxy settings as the per-connection query reports them.
struct SystemProxySettings {
  DWORD dwFlags = PROXY_TYPE_DIRECT;
  QString strProxyServer; // "host:port", or per protocol "http=h:1;https=h:2"
  QString strBypass;
  QString strAutoConfigUrl;
};
class SystemProxySource {
public:
  virtual ~SystemProxySource() = default;
  // False when the settings cannot be read.
  virtual bool query(SystemProxySettings& settings) = 0;
};
// Not owned; null goes back to the desktop's settings (libproxy: the
// environment and the desktop's configuration).
void installSystemProxySource(SystemProxySource* source);
// "http://user:pw@host:8080/" and the like as "host:8080".
QString normaliseProxyAddress(const QString& proxy);

// Called with the byte count of every InternetWriteFile before it is sent.
void setWriteObserver(std::function<void(DWORD bytes)> observer);

} // namespace ol::inet
