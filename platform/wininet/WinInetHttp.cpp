// HTTP requests: opening, the header list with the library's add and
// replace rules, sending (all at once or written piece by piece), reading
// the body and querying the reply.
#include "platform/wininet/InetTransfer.h"

#include <QUrl>
#include <algorithm>

using namespace ol::inet;
using namespace ol::inet::detail;

namespace {

// Turns request handles into libcurl transfers and hands the replies back. HttpOpenRequestW only
// records what is wanted in a Request; sending it goes through startRequest, which sets the
// transfer's options, and waitForReply, which drives the transfer until the reply's headers are in
// and follows redirects. The Request carries the shared state: bStarted closes the header list to
// changes, bDone and nResult tell how the transfer ended, and baBody holds what InternetReadFile
// hands out. A written body needs HttpSendRequestExW, then InternetWriteFile, then
// HttpEndRequestW. InternetOpenUrlW does the whole send in one call and gives out a handle only
// after the reply's headers have arrived.
constexpr int kMaxRedirects = 10;

// Bytes from 0x80 up are refused whether char is signed or not: as negative numbers they fall
// under the first test, as positive ones under the second.
bool isToken(const QByteArray& name) {
  if (name.isEmpty()) return false;
  for (char c : name)
    if (c <= 0x20 || c >= 0x7F || c == ':') return false;
  return true;
}

// Gives the first entry with that name in any letter case, or end(). Adding to or erasing from
// vHeaders invalidates the result.
auto findHeader(Request& r, const QByteArray& name) {
  return std::find_if(r.vHeaders.begin(), r.vHeaders.end(),
                      [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Applies "Name: value" lines with the library's modifier rules.
BOOL addHeaders(Request& r, const QString& text, DWORD modifiers) {
  // A bare LF separates lines as well as CR LF does. Lines are applied one after the other, so
  // those before a bad line have already taken effect when the call fails.
  const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
  for (const QString& rawLine : lines) {
    // The empty piece after a closing CR LF lands here and is no error.
    if (rawLine.trimmed().isEmpty()) continue;
    const int colon = static_cast<int>(rawLine.indexOf(QLatin1Char(':')));
    // Covers both a line without a colon (-1) and one with nothing before it (0).
    if (colon <= 0) return fail(ERROR_HTTP_INVALID_HEADER);
    const QByteArray name = rawLine.left(colon).trimmed().toLatin1();
    const QByteArray value = rawLine.mid(colon + 1).trimmed().toUtf8();
    // A CR still inside the value stood without its LF; sent as it is, it could break the header
    // lines apart.
    if (!isToken(name) || value.contains('\r')) return fail(ERROR_HTTP_INVALID_HEADER);
    auto existing = findHeader(r, name);
    // REPLACE is looked at first, then ADD_IF_NEW; with neither, a further entry is appended even
    // when the name is there already. REPLACE changes the first entry of that name, and an empty
    // value removes it: "Accept:" with REPLACE takes the Accept header out.
    if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
      if (existing != r.vHeaders.end()) {
        if (value.isEmpty())
          r.vHeaders.erase(existing);
        else
          existing->second = value;
      } else if (modifiers & HTTP_ADDREQ_FLAG_ADD) {
        // Removing a header that is not there counts as success when ADD is given too; with
        // REPLACE alone it is ERROR_HTTP_HEADER_NOT_FOUND.
        if (!value.isEmpty()) r.vHeaders.emplace_back(name, value);
      } else
        return fail(ERROR_HTTP_HEADER_NOT_FOUND);
    } else if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
      if (existing != r.vHeaders.end()) return fail(ERROR_HTTP_HEADER_ALREADY_EXISTS);
      r.vHeaders.emplace_back(name, value);
    } else
      r.vHeaders.emplace_back(name, value);
  }
  return TRUE;
}

// Other 3xx replies, such as 304, go back to the caller as final replies.
bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A set strUrl marks a request of InternetOpenUrlW, which hands redirects back. The verb can be
// compared exactly because HttpOpenRequestW has put it in upper case.
bool followsRedirects(const Request& r) {
  return r.strUrl.isEmpty() && !(r.dwFlags & INTERNET_FLAG_NO_AUTO_REDIRECT) &&
         (r.strVerb == QLatin1String("GET") || r.strVerb == QLatin1String("HEAD"));
}

QString requestUrl(const Request& r) {
  if (!r.strUrl.isEmpty()) return r.strUrl;
  const Connection& c = *r.connection;
  const bool secure = (r.dwFlags & INTERNET_FLAG_SECURE) != 0;
  QByteArray object = escapeObject(r.strObject.isEmpty() ? QStringLiteral("/") : r.strObject);
  if (!object.startsWith('/')) object.prepend('/');
  return QString::fromLatin1(secure ? "https://" : "http://") + hostForUrl(c.strHost) + QLatin1Char(':') +
         QString::number(c.nPort) + QString::fromLatin1(object);
}

// The request's own headers replace libcurl's; what the library would not
// send (an Accept or Content-Type the caller did not give, Expect) is
// removed.
void setHeaderList(Request& r) {
  // A redirect to another origin builds the list a second time. libcurl keeps the pointer and does
  // not copy the list, so it has to live as long as the transfer, and the new one must be set
  // before the handle is used again.
  curl_slist_free_all(r.pHeaderList);
  r.pHeaderList = nullptr;
  auto has = [&](const char* name) { return findHeader(r, name) != r.vHeaders.end(); };
  for (const auto& [name, value] : r.vHeaders)
    r.pHeaderList = curl_slist_append(r.pHeaderList, (name + ": " + value).constData());
  if (!has("Accept")) r.pHeaderList = curl_slist_append(r.pHeaderList, "Accept:");
  // The one header a request flag adds: no cached copy is wanted.
  if ((r.dwFlags & INTERNET_FLAG_PRAGMA_NOCACHE) && !has("Pragma"))
    r.pHeaderList = curl_slist_append(r.pHeaderList, "Pragma: no-cache");
  // libcurl would otherwise label a POST body as application/x-www-form-urlencoded.
  if (!has("Content-Type")) r.pHeaderList = curl_slist_append(r.pHeaderList, "Content-Type:");
  // Without this libcurl may announce a larger body with "Expect: 100-continue" and hold it back
  // while it waits for the server's go-ahead.
  r.pHeaderList = curl_slist_append(r.pHeaderList, "Expect:");
  curl_easy_setopt(r.easy, CURLOPT_HTTPHEADER, r.pHeaderList);
}

// Sets up the request's transfer and starts it. `streamed`: the body comes
// through InternetWriteFile.
BOOL startRequest(Request& r, bool streamed) {
  const QString url = requestUrl(r);
  const QUrl parsed(url);
  if (!configureTransfer(r, url, parsed.host(), parsed.port(80))) return FALSE;
  CURL* e = r.easy;
  // Keeps "/./" and "/../" in the path as the caller wrote them; libcurl would fold them away.
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, r.bHttp10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  const Session& s = *r.connection->session;
  // The temporary may go at the end of the line, as libcurl copies string options.
  // CURLOPT_POSTFIELDS below is the exception.
  if (!s.strAgent.isEmpty()) curl_easy_setopt(e, CURLOPT_USERAGENT, s.strAgent.toUtf8().constData());
  if (!r.strReferrer.isEmpty()) curl_easy_setopt(e, CURLOPT_REFERER, r.strReferrer.toUtf8().constData());
  // Basic credentials go with a streamed body at once (it cannot be sent
  // twice); otherwise the server's challenge chooses the scheme.
  curl_easy_setopt(e, CURLOPT_HTTPAUTH, streamed ? CURLAUTH_BASIC : CURLAUTH_ANY);

  if (r.strVerb == QLatin1String("GET"))
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  else if (r.strVerb == QLatin1String("HEAD"))
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  else {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // CURLOPT_CUSTOMREQUEST changes just the word in the request line; a PUT, for one, is still
    // sent the way a POST is.
    if (r.strVerb != QLatin1String("POST"))
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.strVerb.toLatin1().constData());
    // Without fields of its own a POST would ask the read callback for a
    // body: a body that is not streamed is always given here, even empty.
    if (streamed)
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.nBodyTotal));
    else {
      // The explicit size lets a body hold zero bytes; without it libcurl would measure the data
      // as a C string. The data is not copied, so baPostFields must stay unchanged until the
      // transfer has ended.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.baPostFields.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.baPostFields.constData());
    }
  }

  setHeaderList(r);
  if (!r.start()) return fail(ERROR_INTERNET_INTERNAL_ERROR);
  return TRUE;
}

// Scheme, host and port: what a redirect must keep for the request's
// credentials to go along.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  auto port = [](const QUrl& u) {
    return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
  };
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

// Goes on to the address of a redirect reply that has been read to its end.
BOOL redirect(Request& r) {
  // libcurl has already resolved a relative Location against the current address. With no target
  // the pointer is null, the address is invalid and the redirect fails below. Both strings belong
  // to the easy handle, so they are copied into QUrl values before it is touched.
  char* target = nullptr;
  curl_easy_getinfo(r.easy, CURLINFO_REDIRECT_URL, &target);
  const QUrl next(QString::fromUtf8(target ? target : ""));
  char* effective = nullptr;
  curl_easy_getinfo(r.easy, CURLINFO_EFFECTIVE_URL, &effective);
  const QUrl current(QString::fromUtf8(effective ? effective : ""));
  const QString scheme = next.scheme().toLower();
  if (!next.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return fail(ERROR_HTTP_REDIRECT_FAILED);
  // What went encrypted never follows a redirect into the clear.
  if (current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme == QLatin1String("http"))
    return fail(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
  // The count runs over the whole request: the tenth redirect is still followed, the eleventh
  // makes it 11 > 10 and fails.
  if (++r.nRedirects > kMaxRedirects) return fail(ERROR_HTTP_REDIRECT_FAILED);
  // libcurl runs a finished easy handle again only once it has been taken out of the multi handle
  // and added anew.
  curl_multi_remove_handle(r.connection->session->multi, r.easy);
  // What the last reply left behind must go before the next start: with bHeadersComplete and the
  // old status still set, waitForReply would take the redirect for the new reply.
  r.bStarted = false;
  r.bDone = false;
  r.nResult = CURLE_OK;
  r.baHeaders.clear();
  r.bHeadersComplete = false;
  r.nStatus = 0;
  r.baBody.clear();
  r.nBodyOffset = 0;
  r.bDiscardBody = false;
  // Credentials were given for the origin they were sent to, not for
  // wherever it points: another origin gets neither the Authorization
  // header nor the connection's user name and password.
  if (!sameOrigin(current, next)) {
    r.vHeaders.erase(
        std::remove_if(r.vHeaders.begin(), r.vHeaders.end(),
                       [](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; }),
        r.vHeaders.end());
    // libcurl reads the built list, not vHeaders, so erasing the entry alone would still send it.
    setHeaderList(r);
    // The easy handle keeps its options from one transfer to the next; null clears them.
    curl_easy_setopt(r.easy, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(r.easy, CURLOPT_PASSWORD, nullptr);
  }
  // The new address may name another host, which an installed resolver has to answer as it did the
  // first.
  if (!resolveThroughSeam(next.host(), next.port(scheme == QLatin1String("https") ? 443 : 80), &r.pResolveList))
    return fail(ERROR_INTERNET_NAME_NOT_RESOLVED);
  if (r.pResolveList) curl_easy_setopt(r.easy, CURLOPT_RESOLVE, r.pResolveList);
  curl_easy_setopt(r.easy, CURLOPT_URL, next.toString(QUrl::FullyEncoded).toUtf8().constData());
  if (!r.start()) return fail(ERROR_INTERNET_INTERNAL_ERROR);
  return TRUE;
}

// Waits for the headers of the final reply, following redirects.
BOOL waitForReply(Request& r) {
  for (;;) {
    // A challenge for credentials the transfer has is answered by another
    // request: the reply that counts comes after it (or the challenge stays
    // the reply when the transfer ends on it).
    r.pump([&] { return r.bHeadersComplete && r.nStatus != 401 && r.nStatus != 407; });
    // A redirect status without a Location header has nowhere to go and is returned as the final
    // reply.
    if (r.bHeadersComplete && isRedirect(r.nStatus) && followsRedirects(r) && r.replyHeader("Location")) {
      // Set before the transfer is resumed, because curl_easy_pause may deliver waiting data
      // before it returns.
      r.bDiscardBody = true;
      if (r.bWritePaused) {
        // Cleared before the call for the same reason: the callback may pause again from inside
        // it, and clearing the flag afterwards would lose that.
        r.bWritePaused = false;
        curl_easy_pause(r.easy, CURLPAUSE_CONT);
      }
      // A condition that is never met drives the transfer to its end, which redirect() needs.
      r.pump([] { return false; });
      if (r.nResult != CURLE_OK) return fail(r.errorCode());
      if (!redirect(r)) return FALSE;
      continue;
    }
    // Tested before bDone, so a transfer that failed after its headers still succeeds here;
    // InternetReadFile reports the error once the received bytes are read.
    if (r.bHeadersComplete) return TRUE;
    if (r.bDone) return fail(r.nResult == CURLE_OK ? ERROR_HTTP_INVALID_SERVER_RESPONSE : r.errorCode());
  }
}

// FTP files are registered as the same kind of handle, so bFtp has to keep them out of the HTTP
// calls. InternetWriteFile serves both and looks its handle up directly.
std::shared_ptr<Request> httpRequest(HINTERNET handle) {
  auto r = findAs<Request>(handle, Kind::Request);
  return r && !r->bFtp ? r : nullptr;
}

// Gives the first Content-Length that is a number of 0 or more, passing over others. A declared 0
// is a known length, unlike no result.
std::optional<long long> contentLength(const Request& r) {
  for (const auto& [name, value] : r.vHeaders)
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
      bool ok = false;
      const long long n = value.toLongLong(&ok);
      if (ok && n >= 0) return n;
    }
  return std::nullopt;
}

} // namespace

HINTERNET HttpOpenRequestW(HINTERNET connectionHandle, const QString& verb, const QString& objectName,
                           const QString& version, const QString& referrer, const QStringList* acceptTypes, DWORD flags,
                           DWORD_PTR) {
  auto connection = connectionFor(connectionHandle, INTERNET_SERVICE_HTTP);
  if (!connection) return nullptr;
  const QString method = verb.isEmpty() ? QStringLiteral("GET") : verb.toUpper();
  // The verb goes into the request line, where a space or line break would change its meaning.
  for (QChar ch : method)
    if (!ch.isLetter()) return failHandle(ERROR_INVALID_PARAMETER);
  auto request = std::make_shared<Request>();
  request->connection = connection;
  request->strVerb = method;
  request->strObject = objectName;
  // Any other text, or none, means HTTP/1.1.
  request->bHttp10 = version == QLatin1String("HTTP/1.0");
  request->strReferrer = referrer;
  request->dwFlags = flags;
  // Accept becomes an ordinary entry, so HttpAddRequestHeadersW can still replace or remove it.
  if (acceptTypes && !acceptTypes->isEmpty())
    request->vHeaders.emplace_back("Accept", acceptTypes->join(QStringLiteral(", ")).toLatin1());
  SetLastError(ERROR_SUCCESS);
  return toHandle(registerHandle(request));
}

BOOL HttpAddRequestHeadersW(HINTERNET requestHandle, const QString& headers, DWORD length, DWORD modifiers) {
  auto r = httpRequest(requestHandle);
  if (!r) return fail(ERROR_INVALID_HANDLE);
  // The list has gone to libcurl by then; a later change would not reach the server.
  if (r->bStarted) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  const QString text = length == static_cast<DWORD>(-1) ? headers : headers.left(static_cast<int>(length));
  return addHeaders(*r, text, modifiers);
}

BOOL HttpSendRequestW(HINTERNET requestHandle, const QString& headers, DWORD headersLength, const void* optional,
                      DWORD optionalLength) {
  auto r = httpRequest(requestHandle);
  if (!r) return fail(ERROR_INVALID_HANDLE);
  if (r->bStarted) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (!headers.isEmpty()) {
    const QString text =
        headersLength == static_cast<DWORD>(-1) ? headers : headers.left(static_cast<int>(headersLength));
    // Headers given with the send win over those added earlier under the same name.
    if (!addHeaders(*r, text, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) return FALSE;
  }
  // Copied, because the transfer refers to baPostFields while it runs. A GET or HEAD does not send
  // it.
  if (optional && optionalLength)
    r->baPostFields = QByteArray(static_cast<const char*>(optional), static_cast<qsizetype>(optionalLength));
  if (!startRequest(*r, false)) return FALSE;
  return waitForReply(*r);
}

BOOL HttpSendRequestExW(HINTERNET requestHandle, const INTERNET_BUFFERSW* buffersIn, INTERNET_BUFFERSW*, DWORD,
                        DWORD_PTR) {
  auto r = httpRequest(requestHandle);
  if (!r) return fail(ERROR_INVALID_HANDLE);
  if (r->bStarted) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (buffersIn && buffersIn->lpcszHeader && buffersIn->dwHeadersLength)
    if (!addHeaders(*r, QString::fromUtf16(buffersIn->lpcszHeader, buffersIn->dwHeadersLength),
                    HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
      return FALSE;
  // A Content-Length header wins over the total in the buffers: 500 declared and a dwBufferTotal
  // of 800 stream 500 bytes. A dwBufferTotal of 0 counts as not given.
  const std::optional<long long> declared = contentLength(*r);
  if (declared)
    r->nBodyTotal = *declared;
  else if (buffersIn && buffersIn->dwBufferTotal)
    r->nBodyTotal = buffersIn->dwBufferTotal;
  else {
    // No length known: the body is gathered and sent by HttpEndRequestW.
    r->nBodyTotal = -1;
    // Success here with nothing started: InternetWriteFile and HttpEndRequestW recognise this
    // state by bStarted being false and the total being negative.
    return TRUE;
  }
  if (!startRequest(*r, true)) return FALSE;
  // The request is on its way once the server takes the body (or has
  // answered already).
  r->pump([&] { return r->bReadCalled || r->bHeadersComplete || r->nBodyTotal == 0; });
  // A transfer that has already ended without an error is no failure: the server answered early,
  // and HttpEndRequestW picks the reply up.
  if (r->bDone && r->nResult != CURLE_OK) return fail(r->errorCode());
  return TRUE;
}

// Finishes either form of written request. A gathered body is sent now, with its size as the
// length; a streamed one must have been written in full, so 300 bytes sent of 500 declared stops
// the transfer and fails.
BOOL HttpEndRequestW(HINTERNET requestHandle, INTERNET_BUFFERSW*, DWORD, DWORD_PTR) {
  auto r = httpRequest(requestHandle);
  if (!r) return fail(ERROR_INVALID_HANDLE);
  if (!r->bStarted) {
    if (r->nBodyTotal >= 0) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (!startRequest(*r, false)) return FALSE;
  } else if (r->nBodySent < r->nBodyTotal) {
    // The server still waits for the rest of the body: the request cannot end.
    r->stop();
    return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  }
  return waitForReply(*r);
}

BOOL InternetWriteFile(HINTERNET file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) {
  auto r = findAs<Request>(file, Kind::Request);
  if (!r) return fail(ERROR_INVALID_HANDLE);
  if (!bytesWritten || (!buffer && bytesToWrite)) return fail(ERROR_INVALID_PARAMETER);
  *bytesWritten = 0;
  notifyWrite(bytesToWrite);
  if (!r->bFtp && !r->bStarted) {
    // Gathering is allowed only after HttpSendRequestExW has set the total to -1.
    if (r->nBodyTotal >= 0) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    r->baPostFields.append(static_cast<const char*>(buffer), static_cast<qsizetype>(bytesToWrite));
    *bytesWritten = bytesToWrite;
    return TRUE;
  }
  if (r->bDone) return fail(r->nResult == CURLE_OK ? ERROR_INTERNET_INCORRECT_HANDLE_STATE : r->errorCode());
  // An empty write does not end the body; HttpEndRequestW does, or closing the handle for an FTP
  // file.
  if (!bytesToWrite) return TRUE;
  // The caller's bytes are taken straight from its buffer while this call
  // lasts; nothing of them is kept afterwards.
  r->pSource = static_cast<const char*>(buffer);
  r->nSourceLength = bytesToWrite;
  r->nSourceOffset = 0;
  // The source fields are set first, since resuming may call the read callback at once, and it
  // must find the new bytes there.
  if (r->bReadPaused) {
    r->bReadPaused = false;
    curl_easy_pause(r->easy, CURLPAUSE_CONT);
  }
  // Also returns when the transfer ends, so fewer bytes may have been taken than were offered.
  r->pump([&] { return r->nSourceOffset == r->nSourceLength; });
  *bytesWritten = static_cast<DWORD>(r->nSourceOffset);
  // The buffer belongs to the caller and may be gone after the return.
  r->pSource = nullptr;
  r->nSourceLength = r->nSourceOffset = 0;
  // If the transfer ended early without an error, the result is TRUE with a smaller count; callers
  // have to look at bytesWritten.
  if (*bytesWritten < bytesToWrite && r->bDone && r->nResult != CURLE_OK) return fail(r->errorCode());
  return TRUE;
}

BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD bytesToRead, DWORD* bytesRead) {
  auto r = httpRequest(file);
  if (!r) return fail(ERROR_INVALID_HANDLE);
  if (!bytesRead || (!buffer && bytesToRead)) return fail(ERROR_INVALID_PARAMETER);
  *bytesRead = 0;
  if (!r->bStarted && !r->bDone) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  auto available = [&] { return r->baBody.size() - r->nBodyOffset; };
  // Waits only when nothing is left to hand out. With 100 bytes received and 4096 asked for, the
  // call returns those 100 at once; a short read is not the end of the body.
  if (bytesToRead && available() == 0 && !r->bDone) {
    if (r->bWritePaused) {
      r->bWritePaused = false;
      curl_easy_pause(r->easy, CURLPAUSE_CONT);
    }
    r->pump([&] { return available() > 0; });
  }
  const qsizetype n = std::min<qsizetype>(available(), bytesToRead);
  if (n > 0) {
    std::copy_n(r->baBody.constData() + r->nBodyOffset, n, static_cast<char*>(buffer));
    r->nBodyOffset += n;
    *bytesRead = static_cast<DWORD>(n);
    return TRUE;
  }
  // Everything received has been read: an error of the transfer shows now.
  if (bytesToRead && r->bDone && r->nResult != CURLE_OK) return fail(r->errorCode());
  // For a request that asked for bytes, TRUE with a count of 0 means the body has ended.
  return TRUE;
}

BOOL HttpQueryInfoW(HINTERNET requestHandle, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD*) {
  auto r = httpRequest(requestHandle);
  if (!r) return fail(ERROR_INVALID_HANDLE);
  if (!bufferLength) return fail(ERROR_INVALID_PARAMETER);
  if (!r->bHeadersComplete) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // The low 16 bits name the item and the flags sit above them: 0x20000013 is 19, the status code,
  // asked for as a number.
  const DWORD level = infoLevel & 0xFFFF;
  QByteArray value;
  switch (level) {
  case HTTP_QUERY_STATUS_CODE:
    value = QByteArray::number(static_cast<qlonglong>(r->nStatus));
    break;
  case HTTP_QUERY_RAW_HEADERS_CRLF:
    value = r->baHeaders;
    break;
  case HTTP_QUERY_CONTENT_LENGTH:
  case HTTP_QUERY_LOCATION:
  case HTTP_QUERY_CONTENT_ENCODING: {
    const char* name = level == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length"
                       : level == HTTP_QUERY_LOCATION     ? "Location"
                                                          : "Content-Encoding";
    const std::optional<QByteArray> found = r->replyHeader(name);
    if (!found) return fail(ERROR_HTTP_HEADER_NOT_FOUND);
    value = *found;
    break;
  }
  default:
    return fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
  }
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    // A length of 4294967296 does not fit a DWORD and fails here; asked for as text it can still
    // be read.
    if (!ok || number > 0xFFFFFFFFull) return fail(ERROR_HTTP_INVALID_HEADER);
    if (*bufferLength < sizeof(DWORD) || !buffer) {
      *bufferLength = sizeof(DWORD);
      return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    *static_cast<DWORD*>(buffer) = static_cast<DWORD>(number);
    *bufferLength = sizeof(DWORD);
    return TRUE;
  }
  const QString text = QString::fromLatin1(value);
  // The size needed includes the closing null, the size reported on success does not: "200" needs
  // (3 + 1) * 2 = 8 bytes and reports 6.
  const DWORD needed = static_cast<DWORD>((text.size() + 1) * 2);
  if (!buffer || *bufferLength < needed) {
    *bufferLength = needed;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  auto* out = static_cast<char16_t*>(buffer);
  std::copy(text.utf16(), text.utf16() + text.size(), out);
  out[text.size()] = 0;
  *bufferLength = static_cast<DWORD>(text.size() * 2);
  return TRUE;
}

HINTERNET InternetOpenUrlW(HINTERNET sessionHandle, const QString& url, const QString& headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR) {
  auto session = findAs<Session>(sessionHandle, Kind::Session);
  if (!session) return failHandle(ERROR_INVALID_HANDLE);
  // Strict parsing refuses a malformed address instead of repairing it.
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || parsed.host().isEmpty()) return failHandle(ERROR_INTERNET_INVALID_URL);
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
    return failHandle(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  // This connection gets no handle of its own; the request's shared pointer keeps it, and through
  // it the session, alive.
  auto connection = std::make_shared<Connection>();
  connection->session = session;
  connection->strHost = parsed.host();
  connection->nPort = static_cast<INTERNET_PORT>(parsed.port(scheme == QLatin1String("https") ? 443 : 80));
  connection->strUser = parsed.userName();
  connection->strPassword = parsed.password();
  auto request = std::make_shared<Request>();
  request->connection = connection;
  request->strVerb = QStringLiteral("GET");
  request->strUrl = parsed.toString(QUrl::FullyEncoded);
  request->dwFlags = flags | (scheme == QLatin1String("https") ? INTERNET_FLAG_SECURE : 0);
  if (!headers.isEmpty()) {
    const QString text =
        headersLength == static_cast<DWORD>(-1) ? headers : headers.left(static_cast<int>(headersLength));
    // Plain ADD replaces nothing, so a name given twice is sent twice.
    if (!addHeaders(*request, text, HTTP_ADDREQ_FLAG_ADD)) return nullptr;
  }
  // The step that failed has set the error number, and the request goes with its last shared
  // pointer, as no handle was registered.
  if (!startRequest(*request, false) || !waitForReply(*request)) return nullptr;
  SetLastError(ERROR_SUCCESS);
  return toHandle(registerHandle(request));
}
