// Splitting URLs, and reading what the server answered to the last request.
#include "net/uInternetStatusForm.h"

#include "platform/win32/CodePage.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Every part of a URL has room for 1023 characters; longer parts are cut.
constexpr qsizetype kPartChars = 1023;

// A decimal number as the run-time reads it: leading white space, a sign,
// digits up to the first other character; 0 when there are none. Values
// beyond 32 bits stop at its limits.
int32_t decimalValue(const QString& text, qsizetype from = 0) {
  qsizetype i = from;
  while (i < text.size() && (text[i] == QLatin1Char(' ') || (text[i].unicode() >= 9 && text[i].unicode() <= 13)))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
    negative = text[i++] == QLatin1Char('-');
  long long value = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Each "%" and two hex digits as the byte they name, the bytes read as
// UTF-8; a "%" that begins no such escape stays as it is.
QString percentDecoded(const QString& text) {
  auto hexValue = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  const QByteArray bytes = text.toUtf8();
  QByteArray out;
  out.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const int high = i + 2 < bytes.size() && bytes[i] == '%' ? hexValue(bytes[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(bytes[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += bytes[i];
    }
  }
  return QString::fromUtf8(out);
}

} // namespace

TUrlParts splitUrl(const QString& url) {
  TUrlParts parts;
  // The text ends at its end or at a NUL, as the zero-terminated text would.
  const qsizetype nul = url.indexOf(QChar(0));
  const qsizetype end = nul >= 0 ? nul : url.size();
  auto find = [&](char ch, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
      if (url[i] == QLatin1Char(ch)) return i;
    return to;
  };
  auto part = [&](qsizetype from, qsizetype to) { return url.mid(from, std::min(to - from, kPartChars)); };

  const qsizetype c = find(':', 0, end);
  qsizetype start = 0;
  if (c + 1 < end && url[c + 1] == QLatin1Char('/')) {
    parts.strScheme = part(0, c);
    // "://" is skipped without looking at the second slash, but never past
    // the end of the text.
    start = std::min(c + 3, end);
  } else
    parts.strScheme = QStringLiteral("http");

  // The login ends at the authority's last "@": a user name may hold an
  // "@" (an e-mail address) and so may a password. The authority ends
  // where the path, the query or the fragment begins, so that an "@" there
  // is never taken for a login's end. A "@", "/", "?", "#" or blank in a
  // login is given percent-encoded and arrives decoded.
  qsizetype authorityEnd = end;
  for (const char delimiter : {'/', '?', '#'})
    authorityEnd = std::min(authorityEnd, find(delimiter, start, end));
  qsizetype hostStart = start;
  qsizetype a = authorityEnd;
  for (qsizetype i = start; i < authorityEnd; ++i)
    if (url[i] == QLatin1Char('@')) a = i;
  if (a < authorityEnd) {
    const qsizetype colon = find(':', start, a);
    if (colon < a) {
      auto decoded = [&](qsizetype from, qsizetype to) {
        return percentDecoded(url.mid(from, to - from)).left(kPartChars);
      };
      parts.strUser = decoded(start, colon);
      parts.strPassword = decoded(colon + 1, a);
    }
    hostStart = a + 1;
  }
  // The host and port end with the authority too: a query or fragment
  // right after the host ("http://h?x=1", "http://h:8080?x=1") is neither.
  const qsizetype e = authorityEnd;
  const qsizetype p = find(':', hostStart, e);
  if (p < e) {
    parts.nPort = decimalValue(url.left(end), p + 1);
    parts.bPortGiven = true;
    parts.strHost = part(hostStart, p);
  } else {
    parts.nPort = parts.strScheme == QLatin1String("https") ? 443 : parts.strScheme == QLatin1String("ftp") ? 21 : 80;
    parts.strHost = part(hostStart, e);
  }
  // The request goes to the root when no path comes before the query.
  if (e == end)
    parts.strPath = QStringLiteral("/");
  else if (url[e] == QLatin1Char('/'))
    parts.strPath = part(e, end);
  else
    parts.strPath = QLatin1Char('/') + part(e, end).left(kPartChars - 1);
  return parts;
}

void parseUrl(const QString& url, QString& scheme, QString& user, QString& password, QString& host, int32_t& port,
              QString& path) {
  const TUrlParts parts = splitUrl(url);
  scheme = parts.strScheme;
  if (!parts.strUser.isEmpty() || !parts.strPassword.isEmpty()) {
    user = parts.strUser;
    password = parts.strPassword;
  }
  if (!parts.strHost.isEmpty()) host = parts.strHost;
  port = parts.nPort;
  path = parts.strPath;
}

// ---------------------------------------------------------------- reading

uint32_t W3Client::readResponse(char* buffer, uint32_t size) {
  try {
    TOperation operation(*this);
    if (!isInetHandleOpen(hRequest)) throw inetFailure("connection failed...", 1163);
    failIfCancelled("response failed...", 1166);
    DWORD read = 0;
    if (!InternetReadFile(hRequest, buffer, size, &read)) throw inetFailure("response failed...", 1166);
    return read;
  } catch (const _TInetException& failure) {
    readFailed(failure);
  } catch (...) {
    readFailed(_TInetException{0, QStringLiteral("unknown exception...")});
  }
  return 0;
}

void W3Client::readFailed(const _TInetException& failure) {
  closeRequest();
  bReadFailed = true;
  recordInetError(failure, strHost, nPort, nProtocol, strUri, bVerbose);
}

bool W3Client::readResponseText(QString& text) {
  // The body is gathered first and decoded as a whole, so a character whose
  // bytes straddle two reads stays whole; each read still ends at its first
  // zero byte. The headers are taken first: a failed read closes the
  // request, and its failure is the one the caller must see.
  const QString headers = bVerbose ? getRawHeaders() : QString();
  // One operation for the whole body: the popup does not come and go with
  // every piece.
  std::optional<TOperation> operation(std::in_place, *this);
  QByteArray bytes;
  qsizetype total = 0;
  bool whole = true;
  char buffer[1025];
  for (;;) {
    std::memset(buffer, 0, sizeof(buffer));
    const uint32_t count = readResponse(buffer, 1024);
    if (count == 0) {
      whole = !bReadFailed;
      break;
    }
    total += count;
    if (total > kMaxReplyBytes) {
      // Closing the request ends the transfer: the rest is never received.
      readFailed(_TInetException{ERROR_FILE_TOO_LARGE, QStringLiteral("The server's reply is too large")});
      whole = false;
      break;
    }
    bytes.append(buffer, static_cast<qsizetype>(strnlen(buffer, count)));
  }
  operation.reset();
  text = ol::text::decodeAnsi(bytes);
  if (bVerbose) {
    LogDebugLine(headers);
    // A reply may hold what the log must not keep (a token, a page of the
    // user's): its first line and its size tell what came back.
    constexpr qsizetype kMaxLoggedChars = 200;
    QString first = text.left(text.indexOf(QLatin1Char('\n'))).left(kMaxLoggedChars + 1);
    while (first.endsWith(QLatin1Char('\r')))
      first.chop(1);
    if (first.size() > kMaxLoggedChars) {
      first.truncate(first[kMaxLoggedChars - 1].isHighSurrogate() ? kMaxLoggedChars - 1 : kMaxLoggedChars);
      first += QStringLiteral("...");
    }
    LogDebugLine(QStringLiteral("Reply body: %1 bytes, first line: %2").arg(bytes.size()).arg(first));
    LogDebugLine(QStringLiteral("============================"));
  }
  return whole;
}

QString W3Client::getResponseText() {
  QString text;
  readResponseText(text);
  return text;
}

int32_t W3Client::queryStatusCode() {
  char16_t buffer[512] = {};
  DWORD length = 1024;
  if (HttpQueryInfoW(hRequest, HTTP_QUERY_STATUS_CODE, buffer, &length, nullptr))
    return decimalValue(QString::fromUtf16(buffer));
  recordInetError(_TInetException{0, QStringLiteral("query staus code failed...")}, strHost, nPort, nProtocol, strUri,
                  bVerbose);
  return 404;
}

uint32_t W3Client::queryRawHeadersLength() {
  DWORD length = 0;
  if (!HttpQueryInfoW(hRequest, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    recordInetError(_TInetException{0, QStringLiteral("query raw header length failed...")}, strHost, nPort, nProtocol,
                    strUri, bVerbose);
    return 0;
  }
  return length + 1;
}

bool W3Client::queryRawHeaders(char16_t* buffer, uint32_t byteSize) {
  DWORD length = byteSize;
  if (HttpQueryInfoW(hRequest, HTTP_QUERY_RAW_HEADERS_CRLF, buffer, &length, nullptr)) return true;
  recordInetError(_TInetException{0, QStringLiteral("query raw header failed...")}, strHost, nPort, nProtocol, strUri,
                  bVerbose);
  return false;
}

QString W3Client::getRawHeaders() {
  const uint32_t length = queryRawHeadersLength();
  if (length == 0) return QString();
  std::vector<char16_t> buffer(length + 1, u'\0'); // twice `length` bytes
  queryRawHeaders(buffer.data(), length);
  return QString::fromUtf16(buffer.data());
}
