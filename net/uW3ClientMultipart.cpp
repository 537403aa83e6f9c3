// Multipart POST bodies, their boundary, and content types by file name.
#include "net/uInternetStatusForm.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win32/CRandom.h"
#include "platform/win32/CodePage.h"

#include <utility>

namespace {

// One row of the extension table. Both pointers refer to string literals, so a row owns nothing
// and needs no clean-up.
struct ContentType {
  const char* szExtension;
  const char* szType;
};

// Keys include the dot and are upper-case because MimeTypeOf upper-cases the extension and then
// compares exactly; a lower-case key would never match.
constexpr ContentType kMimeTable[] = {
    {".GIF", "image/gif"},  {".PNG", "image/png"},  {".JPG", "image/jpeg"}, {".JPEG", "image/jpeg"},
    {".TXT", "text/plain"}, {".HTML", "text/html"}, {".HTM", "text/html"},  {".XML", "application/xml"},
};

QByteArray ansi(const QString& text) { return ol::text::encodeAnsi(text); }

// A field or file name inside the quotes of a Content-Disposition line. As
// the HTML standard's multipart/form-data encoding algorithm asks, LF, CR
// and '"' are written %0A, %0D and %22, so a name cannot end its quotes or
// its header line.
QByteArray quotedName(const QString& text) {
  // The text is encoded first and escaped byte by byte afterwards, so a"b becomes a%22b. A percent
  // sign passes through unchanged.
  QByteArray out;
  for (const char c : ansi(text)) {
    if (c == '\n')
      out += "%0A";
    else if (c == '\r')
      out += "%0D";
    else if (c == '"')
      out += "%22";
    else
      out += c;
  }
  return out;
}

// A type set on the argument wins. Otherwise it is derived from strValue, which for a file part
// holds the file's name.
QString typeOf(const W3Client::HTTP_ARG& arg) {
  return arg.strContentType.isEmpty() ? MimeTypeOf(arg.strValue) : arg.strContentType;
}

// The bytes of one part before its content (a text part's value included)
// and after it; a file part's content is copied between them.
std::pair<QByteArray, QByteArray> partFrame(const W3Client::HTTP_ARG& arg, const QByteArray& boundary, uint8_t kind) {
  const QByteArray crlf("\r\n");
  // Kind 2 is form data, the same test sendMultipartPost uses for the request's Content-Type, so
  // the two must change together. Other kinds are framed as multipart/related, whose parts carry a
  // type but no name.
  if (kind == 2) {
    const QByteArray name = quotedName(arg.strName);
    if (!arg.bFile)
      return {"--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + name + "\"" + crlf + crlf +
                  arg.strValue.toUtf8(),
              crlf};
    // Only the last component of the path is sent as filename, so the local folders do not reach
    // the server.
    return {"--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
                quotedName(ExtractFileName(arg.strValue)) + "\"" + crlf +
                ansi(QStringLiteral("Content-Type: ") + typeOf(arg)) + crlf + crlf,
            crlf};
  }
  // The value is written as UTF-8, so the charset in this header has to agree with toUtf8 below
  // it.
  if (!arg.bFile)
    return {"--" + boundary + crlf + "Content-Type: " + ansi(typeOf(arg)) + "; charset=utf-8" + crlf + crlf +
                arg.strValue.toUtf8(),
            crlf};
  return {"--" + boundary + crlf + "Content-Type: " + ansi(typeOf(arg)) + crlf + crlf, crlf};
}

// Text parts count as 0 because their value is already in the frame. A file part without a stream
// also counts as 0: it is still framed, with empty content.
qint64 streamSize(const W3Client::HTTP_ARG& arg) { return arg.bFile && arg.pStream ? arg.pStream->size() : 0; }

} // namespace

QString MimeTypeOf(const QString& fileName) {
  // The folder is dropped before the dot is sought, so a dot in a folder name is not taken for an
  // extension: "/a.b/readme" has none and ends as text/plain.
  const QString name = ExtractFileName(fileName);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString extension = dot >= 0 ? name.mid(dot) : QString();
  for (QChar& ch : extension)
    if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ch = QChar(ch.unicode() - 32);
  for (const ContentType& entry : kMimeTable)
    if (extension == QLatin1String(entry.szExtension)) return QString::fromLatin1(entry.szType);
  return QStringLiteral("text/plain");
}

// Gives ten dashes and 40 random letters, 50 characters in all. Each letter takes two draws from
// the shared generator, the first for its case and the second for its place in the alphabet.
QString MakeBoundary() {
  QString boundary = QStringLiteral("----------");
  for (int i = 0; i < 40; ++i) {
    const bool upper = ol::crt::rand() % 2 == 0;
    const int letter = ol::crt::rand() % 26;
    boundary += QChar((upper ? 'A' : 'a') + letter);
  }
  return boundary;
}

// An upper-range figure used for the debug line in buildMultipartBody; the real allocation is
// computed there from the finished frames. One file of 1000 bytes gives 1 + 1000 + 6144 = 7145.
// The sum is kept in 64 bits and capped before it is narrowed.
uint32_t W3Client::multipartBodyCapacity() const {
  qint64 capacity = 1;
  for (const auto& arg : vArguments)
    capacity += arg->bFile ? streamSize(*arg) + 6144 : arg->strValue.size() + 4096;
  return static_cast<uint32_t>(std::min<qint64>(capacity, UINT32_MAX));
}

// Works in two passes over vArguments: the first builds the frames and adds up the sizes, the
// second copies frames and streams in the same order. A stream must keep its size between the
// passes, since the write position relies on the total from the first. Throws when a stream yields
// less than it announced.
QByteArray W3Client::buildMultipartBody(const QString& boundaryText, uint8_t kind) {
  if (bVerbose)
    LogDebugLine(
        QStringLiteral("Allocated buffer %1 bytes length.").arg(static_cast<int32_t>(multipartBodyCapacity())));
  const QByteArray boundary = boundaryText.toLatin1();
  // The size is known before anything is copied: one allocation of exactly
  // the body, into which every stream is read once.
  std::vector<std::pair<QByteArray, QByteArray>> frames;
  // The closing line adds two dashes before the boundary, two after it and CR LF, hence 6. With a
  // 50-character boundary that is 56 bytes.
  qint64 total = boundary.size() + 6;
  for (const auto& arg : vArguments) {
    frames.push_back(partFrame(*arg, boundary, kind));
    total += frames.back().first.size() + streamSize(*arg) + frames.back().second.size();
  }
  QByteArray body;
  body.resize(static_cast<qsizetype>(total));
  char* at = body.data();
  for (size_t i = 0; i < vArguments.size(); ++i) {
    const HTTP_ARG& arg = *vArguments[i];
    at = std::copy(frames[i].first.cbegin(), frames[i].first.cend(), at);
    if (const qint64 size = streamSize(arg); size > 0) {
      // Rewinding sends the whole stream wherever its position was left; without it the loop below
      // could come up short.
      arg.pStream->seek(0);
      qint64 done = 0;
      // A read may return less than asked for, so reading goes on until the announced size is
      // reached or the stream gives nothing more.
      while (done < size) {
        const qint64 n = arg.pStream->read(at + done, size - done);
        if (n <= 0) break;
        done += n;
      }
      // The space for this part is already reserved, so going on would send bytes that were never
      // filled in. The error code is set before the exception is built.
      if (done < size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        throw inetFailure("request failed", 940);
      }
      at += size;
    }
    at = std::copy(frames[i].second.cbegin(), frames[i].second.cend(), at);
  }
  const QByteArray closing = "--" + boundary + "--\r\n";
  std::copy(closing.cbegin(), closing.cend(), at);
  return body;
}

// Opens the request, adds its headers, then sends the body in one write. Each failure leaves by
// exception, so the only value returned is true. The request handle stays in hRequest on both ways
// out, and closing it is left to later code.
bool W3Client::sendMultipartPost(const QString& uri, const QString& referrer, uint8_t kind) {
  // One boundary serves both the Content-Type header and the body; the server finds the parts only
  // if the two are identical.
  const QString boundary = MakeBoundary();
  const QString contentType =
      QStringLiteral("Content-Type: %1; boundary=%2\r\n")
          .arg(kind == 2 ? QStringLiteral("multipart/form-data") : QStringLiteral("multipart/related"), boundary);
  if (bCancelled || !isInetHandleOpen(hConnection)) throw notConnected("handle not opened...", 839);
  // Like every other line of the transport, only in debug mode.
  if (bVerbose) LogDebugLine(QStringLiteral("Opening request"));
  const QStringList accept{QStringLiteral("*/*")};
  const DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_FORMS_SUBMIT |
                      (nProtocol == protoHTTPS ? INTERNET_FLAG_SECURE : 0);
  hRequest = HttpOpenRequestW(hConnection, QStringLiteral("POST"), uri, QStringLiteral("HTTP/1.0"), referrer, &accept,
                              flags, 0);
  if (bVerbose) LogDebugLine(QStringLiteral("hRequest = %1").arg(ol::inet::handleValue(hRequest)));
  if (!isInetHandleOpen(hRequest)) throw inetFailure("request failed...", 857);
  // REPLACE is used because an accept list was already passed when the request was opened.
  const QString acceptHeader = QStringLiteral("Accept: */*\r\n");
  if (!HttpAddRequestHeadersW(hRequest, acceptHeader, static_cast<DWORD>(acceptHeader.size()),
                              HTTP_ADDREQ_FLAG_REPLACE))
    throw inetFailure("additional header failed...", 861);
  if (!HttpAddRequestHeadersW(hRequest, contentType, static_cast<DWORD>(contentType.size()),
                              HTTP_ADDREQ_FLAG_ADD_IF_NEW))
    throw inetFailure("additional header failed...", 864);
  addExtraHeaders(875);
  if (bVerbose) LogDebugLine(QStringLiteral("Allocating multipart data."));
  // The body has to be complete before the next header is added, as Content-Length is taken from
  // its actual size.
  const QByteArray body = buildMultipartBody(boundary, kind);
  if (bVerbose) LogDebugLine(QStringLiteral("Post multipart data."));
  const QString contentLength = QStringLiteral("Content-Length: %1\r\n").arg(body.size());
  if (!HttpAddRequestHeadersW(hRequest, contentLength, static_cast<DWORD>(contentLength.size()),
                              HTTP_ADDREQ_FLAG_ADD_IF_NEW))
    throw inetFailure("additional header failed...", 920);
  INTERNET_BUFFERSW buffers;
  // This starts the request and sends the headers; the body follows through InternetWriteFile, and
  // HttpEndRequestW completes the exchange. The three calls must stay in this order.
  if (!HttpSendRequestExW(hRequest, &buffers, nullptr, HSR_INITIATE, 0)) throw inetFailure("request failed", 931);
  pStatusForm->SetStatus(QStringLiteral("Sending request..."));
  DWORD written = 0;
  const bool wrote = InternetWriteFile(hRequest, body.constData(), static_cast<DWORD>(body.size()), &written);
  // A body the server did not take whole is a failed request.
  if (wrote && written != static_cast<DWORD>(body.size())) SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
  if (!wrote || written != static_cast<DWORD>(body.size())) throw inetFailure("request failed", 940);
  if (!HttpEndRequestW(hRequest, nullptr, HSR_INITIATE, 0)) throw inetFailure("request failed", 946);
  return true;
}
