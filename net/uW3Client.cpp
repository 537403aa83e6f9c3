// The client object, its connection, its argument and header lists, and the
// GET and url-encoded POST requests.
#include "net/uInternetStatusForm.h"

#include "base/uMiscUtils.h"
#include "platform/win32/CodePage.h"

#include <cstring>

namespace {

const QString kAccept = QStringLiteral("*/*");

// The protocol a scheme names by its leading letters, in any letter case;
// none for a scheme that is neither HTTPS, HTTP nor FTP.
std::optional<uint8_t> protocolOfScheme(const QString& scheme) {
  // HTTPS must be tested before HTTP, because "https" also begins with "http".
  if (scheme.startsWith(QLatin1String("https"), Qt::CaseInsensitive)) return protoHTTPS;
  if (scheme.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) return protoHTTP;
  if (scheme.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive)) return protoFTP;
  return std::nullopt;
}

} // namespace

W3Client::W3Client(bool verbose) : bVerbose(verbose), pStatusForm(std::make_unique<TInternetStatusForm>(nullptr)) {
  // The callback holds a plain pointer to the client, which is sound because the client owns the
  // form and destroys it first.
  pStatusForm->OnCancel = [this] { cancel(); };
}

// The status form goes before the handles: closeConnection lets window events run, and a Cancel
// click must not reach a client that is half destroyed. The request is closed before the
// connection it was opened on.
W3Client::~W3Client() {
  clearAll();
  pStatusForm.reset();
  closeRequest();
  closeConnection();
}

void W3Client::closeRequest() {
  if (isInetHandleOpen(hRequest)) InternetCloseHandle(hRequest);
  // Cleared after closing, so calling this again does nothing.
  hRequest = nullptr;
}

void W3Client::closeConnection() {
  // The session's end tells an FTP server goodbye and gives it a short while
  // to answer: the program's windows keep answering meanwhile.
  const ol::inet::EventsWhileWaiting events;
  if (isInetHandleOpen(hConnection)) InternetCloseHandle(hConnection);
  hConnection = nullptr;
  if (isInetHandleOpen(hSession)) InternetCloseHandle(hSession);
  hSession = nullptr;
}

void W3Client::setProxy(_TProxyOptions options) { strProxyOptions = std::move(options); }

// ---------------------------------------------------------------- operations

void W3Client::cancel() {
  // A second cancel returns here, so the error code and the session are handled once.
  if (bCancelled) return;
  bCancelled = true;
  // Later steps report the cancel as the reason the client has no connection.
  nConnectError = ERROR_INTERNET_OPERATION_CANCELLED;
  // Closing the session ends the call that waits on it at once; the
  // connection and request handles stay for the operation to close as usual.
  if (isInetHandleOpen(hSession)) InternetCloseHandle(hSession);
  // Cleared so that closeConnection does not close the same session again.
  hSession = nullptr;
}

// Turns a pending cancel into an exception. inetFailure receives no error code, so the last error
// is set just before it is called.
void W3Client::failIfCancelled(const char* text, int number) const {
  if (!bCancelled) return;
  SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
  throw inetFailure(text, number);
}

W3Client::TOperation::TOperation(W3Client& owner, const QString& status)
    : client(owner), bOutermost(owner.nOperations++ == 0) {
  if (!bOutermost) return;
  pLock = std::make_unique<TProxyOwnerLock>([&owner] { owner.cancel(); });
  // The window is not shown once the client is cancelled, so it does not reappear after the user
  // dismissed the work.
  events.emplace([&owner, status] {
    if (!owner.bCancelled) owner.pStatusForm->showWorking(status);
  });
}

// Undoes the constructor in reverse: event handling ends before the lock is released, and the
// window is hidden last. An inner operation only lowers the count.
W3Client::TOperation::~TOperation() {
  --client.nOperations;
  if (!bOutermost) return;
  events.reset();
  pLock.reset();
  if (client.pStatusForm) client.pStatusForm->Hide();
}

bool W3Client::connect(const QString& url, const QString& user, const QString& password, const QString& agent,
                       bool bPassive) {
  const TUrlParts parts = splitUrl(url);
  const std::optional<uint8_t> protocol = protocolOfScheme(parts.strScheme);
  // Kept as the default for request, which uses it when called with a null URI.
  strUri = parts.strPath;
  // Null and empty differ here: a null argument falls back to the user in the URL, while an empty
  // one overrides it. With "bob" in the URL, null gives "bob" and "" gives "". The password
  // follows the same rule.
  const QString chosenUser = !user.isNull() ? user : (!parts.strUser.isEmpty() ? parts.strUser : QString());
  const QString chosenPassword =
      !password.isNull() ? password : (!parts.strPassword.isEmpty() ? parts.strPassword : QString());
  if (!protocol) {
    // An unknown scheme is refused rather than sent as plain HTTP.
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    // There is no valid protocol to report, so protoHTTP only fills the parameter.
    connectionFailed(inetFailure("connect failed...", 329), parts.strHost, parts.nPort, protoHTTP);
    return false;
  }
  // The splitter's default port follows the scheme's exact letters; a URL
  // that names no port connects to its protocol's (so "HTTPS://h/" uses 443).
  return openConnection(parts.strHost, parts.bPortGiven ? parts.nPort : 0, chosenUser, chosenPassword, *protocol, agent,
                        bPassive);
}

bool W3Client::openConnection(const QString& host, int32_t port, const QString& user, const QString& password,
                              uint8_t protocol, const QString& agent, bool bPassive) {
  // Indexed by the protocol value, so the order must match the proto constants. Port 0 with
  // protoHTTPS, for example, yields 443.
  static const int kDefaultPorts[] = {INTERNET_DEFAULT_FTP_PORT, INTERNET_DEFAULT_HTTP_PORT,
                                      INTERNET_DEFAULT_HTTPS_PORT};
  const int32_t effectivePort = port == 0 && protocol <= protoHTTPS ? kDefaultPorts[protocol] : port;
  try {
    // Declared inside the try block, so it is destroyed before a catch handler runs: the lock is
    // released and the window hidden by the time connectionFailed starts.
    TOperation operation(*this);
    failIfCancelled("connect failed...", 329);
    if (bVerbose) {
      LogDebugLine(QStringLiteral("\r\n----------------------------\r\nConnecting to: ") + host);
      LogDebugLine(QStringLiteral("Using proxy: ") +
                   (strProxyOptions.bUseProxy ? QStringLiteral("Yes") : QStringLiteral("No")));
    }
    pStatusForm->SetStatus(QStringLiteral("Connecting to host..."));
    // Cancel may have been pressed while the status showed.
    failIfCancelled("connect failed...", 329);
    if (strProxyOptions.bUseProxy)
      hSession = InternetOpenW(agent, INTERNET_OPEN_TYPE_PROXY,
                               strProxyOptions.strAddress.isNull() ? QStringLiteral("") : strProxyOptions.strAddress,
                               QString(), 0);
    else
      hSession = InternetOpenW(agent, INTERNET_OPEN_TYPE_DIRECT, QString(), QString(), 0);
    if (!isInetHandleOpen(hSession)) throw inetFailure("open internet failed...", 295);
    DWORD timeout = 5000;
    InternetSetOptionW(hSession, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof(timeout));
    // Checked before the cast to a 16-bit port, which would wrap: 65616 would silently become 80.
    if (effectivePort < 0 || effectivePort > 65535) {
      SetLastError(ERROR_INTERNET_INVALID_URL);
      throw inetFailure("connect failed...", 329);
    }
    const DWORD service = protocol == protoFTP ? INTERNET_SERVICE_FTP : INTERNET_SERVICE_HTTP;
    // Passive mode is passed on for FTP alone; for other protocols bPassive has no effect.
    const DWORD flags = protocol == protoFTP && bPassive ? INTERNET_FLAG_PASSIVE : 0;
    hConnection =
        InternetConnectW(hSession, host, static_cast<INTERNET_PORT>(effectivePort), user, password, service, flags, 0);
    if (!isInetHandleOpen(hConnection)) throw inetFailure("connect failed...", 329);
    // Set on the connection before any request is opened on it. The lengths are in UTF-16 units,
    // not bytes.
    if (strProxyOptions.bUseProxy && strProxyOptions.bNeedsAuth) {
      const QString& proxyUser = strProxyOptions.strUser;
      const QString& proxyPassword = strProxyOptions.strPassword;
      InternetSetOptionW(hConnection, INTERNET_OPTION_PROXY_USERNAME, proxyUser.utf16(),
                         static_cast<DWORD>(proxyUser.size()));
      InternetSetOptionW(hConnection, INTERNET_OPTION_PROXY_PASSWORD, proxyPassword.utf16(),
                         static_cast<DWORD>(proxyPassword.size()));
    }
    if (InternetAttemptConnect(0) != ERROR_SUCCESS) throw inetFailure("connect failed...", 338);
    strHost = host;
    nPort = effectivePort;
    nProtocol = protocol;
    // A null user or password leaves the value of an earlier connection in place.
    if (!user.isNull()) strUser = user;
    if (!password.isNull()) strPassword = password;
    // Arguments added before connecting are dropped here, so callers add them after a successful
    // connect. Headers are kept.
    clearArguments();
    return true;
  } catch (const _TInetException& failure) {
    connectionFailed(failure, host, effectivePort, protocol);
  } catch (...) {
    connectionFailed(_TInetException{0, QStringLiteral("unknown exception...")}, host, effectivePort, protocol);
  }
  return false;
}

void W3Client::connectionFailed(const _TInetException& failure, const QString& host, int32_t port, uint8_t protocol) {
  closeConnection();
  // The client keeps the address it tried and why it failed: a later step
  // on it reports those, not whatever failed last elsewhere.
  strHost = host;
  nPort = port;
  nProtocol = protocol;
  // notConnected brings this code back when a later request finds no connection.
  nConnectError = failure.nCode;
  recordInetError(failure, host, port, protocol, QString(), bVerbose);
}

_TInetException W3Client::notConnected(const char* text, int number) const {
  // Other calls may have changed the last error since the connect failed, so the saved code is
  // restored before inetFailure builds the exception.
  SetLastError(nConnectError);
  return inetFailure(text, number);
}

// ---------------------------------------------------------------- lists

void W3Client::addArgument(const QString& name, const QString& value, const QString& contentType) {
  auto arg = std::make_unique<HTTP_ARG>();
  arg->strName = name;
  arg->strValue = value;
  arg->strContentType = contentType;
  vArguments.push_back(std::move(arg));
}

void W3Client::addIntArgument(const QString& name, int32_t value) { addArgument(name, QString::number(value)); }

// Takes ownership of the stream. The value slot holds the file name, and an empty content type is
// derived from that name.
void W3Client::addStreamArgument(const QString& name, std::unique_ptr<TStream> stream, const QString& fileName,
                                 const QString& contentType) {
  auto arg = std::make_unique<HTTP_ARG>();
  arg->strName = name;
  arg->strValue = fileName;
  arg->strContentType = contentType.isEmpty() ? MimeTypeOf(fileName) : contentType;
  arg->pStream = std::move(stream);
  arg->bFile = true;
  vArguments.push_back(std::move(arg));
}

void W3Client::addHeader(const QString& name, const QString& value) {
  auto arg = std::make_unique<HTTP_ARG>();
  arg->strName = name;
  arg->strValue = value;
  vHeaders.push_back(std::move(arg));
}

void W3Client::clearArguments() { vArguments.clear(); }
void W3Client::clearHeaders() { vHeaders.clear(); }
void W3Client::clearAll() {
  clearArguments();
  clearHeaders();
}

// ---------------------------------------------------------------- requests

bool W3Client::request(const QString& uriIn, uint8_t method, const QString& referer) {
  // Only a null URI selects the stored one; an empty string is used as it is.
  const QString uri = uriIn.isNull() ? strUri : uriIn;
  if (bVerbose) LogDebugLine(QStringLiteral("Uri: ") + uri);
  bool result = false;
  try {
    TOperation operation(*this);
    // The reply of an earlier request has been read by now; its handle goes.
    closeRequest();
    bReadFailed = false;
    // Methods 2 and 3 share one sender, which receives the number to tell them apart. An unknown
    // method returns false without recording an error.
    switch (method) {
    case 0:
      result = sendGet(uri, referer);
      break;
    case 1:
      result = sendUrlEncodedPost(uri, referer);
      break;
    case 2:
    case 3:
      result = sendMultipartPost(uri, referer, method);
      break;
    default:
      result = false;
      break;
    }
    // After success the request handle stays open so that the reply can be read, and the URI
    // becomes the default for the next call. After failure the handle is closed.
    if (result)
      strUri = uri;
    else
      closeRequest();
  } catch (const _TInetException& failure) {
    closeRequest();
    recordInetError(failure, strHost, nPort, nProtocol, uri, bVerbose);
    result = false;
  } catch (...) {
    closeRequest();
    recordInetError(_TInetException{0, QStringLiteral("unknown exception...")}, strHost, nPort, nProtocol, uri,
                    bVerbose);
    result = false;
  }
  if (bVerbose) LogDebugLine(result ? QStringLiteral("Request complete") : QStringLiteral("Request failed"));
  return result;
}

bool W3Client::sendGet(const QString& uri, const QString& referrer) {
  // The cancel flag is tested as well, since cancel closes the session but leaves hConnection set.
  if (bCancelled || !isInetHandleOpen(hConnection)) throw notConnected("handle not opened...", 449);
  const QStringList accept{kAccept};
  const DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | (nProtocol == protoHTTPS ? INTERNET_FLAG_SECURE : 0);
  hRequest = HttpOpenRequestW(hConnection, QStringLiteral("GET"), uri, QStringLiteral("HTTP/1.0"), referrer, &accept,
                              flags, 0);
  if (!isInetHandleOpen(hRequest)) throw inetFailure("request failed...", 461);
  const QString acceptHeader = QStringLiteral("Accept: */*\r\n");
  if (!HttpAddRequestHeadersW(hRequest, acceptHeader, static_cast<DWORD>(acceptHeader.size()),
                              HTTP_ADDREQ_FLAG_REPLACE))
    throw inetFailure("additional header failed...", 467);
  // The number is passed on to inetFailure if the headers are refused.
  addExtraHeaders(505);
  pStatusForm->SetStatus(QStringLiteral("Sending request..."));
  if (!HttpSendRequestW(hRequest, QString(), 0, nullptr, 0)) throw inetFailure("request failed...", 516);
  return true;
}

bool W3Client::sendUrlEncodedPost(const QString& uri, const QString& referrer) {
  if (bCancelled || !isInetHandleOpen(hConnection)) throw notConnected("handle not opened...", 682);
  const QStringList accept{kAccept};
  const DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_FORMS_SUBMIT |
                      (nProtocol == protoHTTPS ? INTERNET_FLAG_SECURE : 0);
  hRequest = HttpOpenRequestW(hConnection, QStringLiteral("POST"), uri, QStringLiteral("HTTP/1.0"), referrer, &accept,
                              flags, 0);
  if (!isInetHandleOpen(hRequest)) throw inetFailure("request failed...", 698);
  addExtraHeaders(738);
  // One byte more than the text, because writeUrlEncodedBody also writes a closing zero. Without
  // arguments the buffer is 1 byte and the length 0.
  std::vector<char> body(urlEncodedBodyLength() + 1, '\0');
  const size_t length = writeUrlEncodedBody(body.data(), body.size());
  if (bVerbose)
    LogDebugLine(QStringLiteral("Post data: ") + ol::text::decodeAnsi(body.data(), static_cast<qsizetype>(length)));
  pStatusForm->SetStatus(QStringLiteral("Sending request..."));
  const QString contentType = QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");
  // A redirect that asks for confirmation counts as sent; any other error throws.
  if (!HttpSendRequestW(hRequest, contentType, static_cast<DWORD>(contentType.size()), body.data(),
                        static_cast<DWORD>(length)) &&
      GetLastError() != ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION)
    throw inetFailure("request failed...", 760);
  return true;
}

size_t W3Client::urlEncodedBodyLength() const {
  if (vArguments.empty()) return 0;
  size_t length = 0;
  // Each pair adds 2 for '=' and '&', and the last '&' is taken off at the end. For a=1 and bc=23
  // that is 4 + 6 - 1 = 9, the length of "a=1&bc=23". The empty list returns earlier, as 0 - 1
  // would wrap to a huge size. The encoding must match the writer's.
  for (const auto& arg : vArguments)
    length +=
        static_cast<size_t>(ol::text::encodeAnsi(arg->strName).size() + ol::text::encodeAnsi(arg->strValue).size()) + 2;
  return length - 1;
}

// Names and values are joined as given, without percent-encoding, so a caller that needs it
// applies it beforehand.
size_t W3Client::writeUrlEncodedBody(char* destination, size_t size) const {
  QByteArray body;
  for (size_t i = 0; i < vArguments.size(); ++i) {
    if (i > 0) body += '&';
    body += ol::text::encodeAnsi(vArguments[i]->strName) + '=' + ol::text::encodeAnsi(vArguments[i]->strValue);
  }
  // A buffer of exactly the body's length is refused too, as the closing zero needs one more byte.
  // The result 0 is also what an empty body returns.
  if (size <= static_cast<size_t>(body.size())) return 0;
  std::memcpy(destination, body.constData(), static_cast<size_t>(body.size()));
  destination[body.size()] = '\0';
  return static_cast<size_t>(body.size());
}

void W3Client::addExtraHeaders(int failureNumber) {
  if (vHeaders.empty()) return;
  // Building the text empties the header list, so extra headers serve one request and must be
  // added again for the next, even if adding them fails.
  const QString text = buildHeaderText();
  if (bVerbose) LogDebugLine(QStringLiteral("Headers: ") + text);
  if (!HttpAddRequestHeadersW(hRequest, text, static_cast<DWORD>(text.size()),
                              HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
    throw inetFailure("additional header failed...", failureNumber);
}

// Each header ends in a line break, and the trim removes the last one: two headers give "A:
// 1\r\nB: 2".
QString W3Client::buildHeaderText() {
  QString text;
  for (const auto& header : vHeaders)
    text += header->strName + QStringLiteral(": ") + header->strValue + QStringLiteral("\r\n");
  vHeaders.clear();
  // White space and control characters go from both ends.
  return trimControls(text);
}

// Percent-encodes the UTF-8 bytes with lower-case digits: a space becomes "%20", not "+", and "é"
// becomes "%c3%a9". The characters '-', '_' and '.' are not in the kept set, so '-' becomes "%2d".
QString urlEncode(const QString& text) {
  static const char* hex = "0123456789abcdef";
  QString out;
  // Enough when each unit yields one byte; other text can need more, and the string then grows.
  out.reserve(text.size() * 3);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    const bool kept = (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') ||
                      unit == '~' || unit == '!' || unit == '*' || unit == '(' || unit == ')' || unit == '\'';
    if (kept) {
      out += QChar(unit);
      continue;
    }
    // A surrogate pair is one character; a lone surrogate becomes U+FFFD.
    QString character{QChar(unit)};
    // The bound is tested before the next unit is read. Advancing i here consumes the low half, so
    // the loop does not meet it again as a lone surrogate.
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      character += text[++i];
    else if (QChar::isSurrogate(unit))
      character = QString(QChar(QChar::ReplacementCharacter));
    for (const char byte : character.toUtf8()) {
      // Where char is signed, bytes from 0x80 up are negative and would index outside the digit
      // table; as unsigned, 0xC3 gives 12 and 3, written "c3".
      const auto b = static_cast<unsigned char>(byte);
      out += QLatin1Char('%');
      out += QLatin1Char(hex[b >> 4]);
      out += QLatin1Char(hex[b & 15]);
    }
  }
  return out;
}
