// FTP: the login that InternetConnectW makes, and uploads of remote files.
// Both run on the session's connection cache, so the files of one
// connection go over the control connection that logged in.
#include "platform/wininet/InetTransfer.h"

using namespace ol::inet;
using namespace ol::inet::detail;

namespace {

// The remote path as the path of an ftp URL whose STOR names it exactly: a
// leading "/" stays absolute ("%2F"), every other byte but unreserved ones
// and "/" is escaped.
QByteArray remotePathForUrl(const QString& path) {
  QByteArray out;
  const QByteArray utf8 = path.toUtf8();
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || (c == '/' && i > 0);
    if (keep)
      out += static_cast<char>(c);
    else
      out += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
  }
  return out;
}

QString ftpUrl(const Connection& c, const QByteArray& path) {
  return QStringLiteral("ftp://") + hostForUrl(c.strHost) + QLatin1Char(':') + QString::number(c.nPort) +
         QLatin1Char('/') + QString::fromLatin1(path);
}

void configureFtp(Request& r) {
  const Connection& c = *r.connection;
  CURL* e = r.easy;
  // STOR names the path as given, without walking folders first.
  curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(e, CURLOPT_FTP_USE_EPSV, 0L);
  curl_easy_setopt(e, CURLOPT_FTP_USE_EPRT, 0L);
  if (!(c.dwFlags & INTERNET_FLAG_PASSIVE)) curl_easy_setopt(e, CURLOPT_FTPPORT, "-");
}

} // namespace

namespace ol::inet::detail {

bool ftpLogin(const std::shared_ptr<Connection>& connection) {
  Request login;
  login.connection = connection;
  login.bFtp = true;
  setLastResponse(QString());
  if (!configureTransfer(login, ftpUrl(*connection, QByteArray()), connection->strHost, connection->nPort))
    return false;
  configureFtp(login);
  // Connects and logs in, transfers nothing; the logged-in connection stays
  // in the session's cache for the uploads.
  curl_easy_setopt(login.easy, CURLOPT_NOBODY, 1L);
  if (!login.start()) return fail(ERROR_INTERNET_INTERNAL_ERROR);
  connection->session->bFtpLogin = true;
  login.pump([] { return false; });
  if (login.nResult != CURLE_OK) return fail(login.errorCode());
  return true;
}

} // namespace ol::inet::detail

HINTERNET FtpOpenFileW(HINTERNET connectionHandle, const QString& fileName, DWORD access, DWORD flags, DWORD_PTR) {
  auto connection = connectionFor(connectionHandle, INTERNET_SERVICE_FTP);
  if (!connection) return nullptr;
  // Only uploads are offered; a name with a line break would end the command.
  bool control = false;
  for (QChar ch : fileName)
    control = control || ch.unicode() < 0x20;
  if (access != GENERIC_WRITE || fileName.isEmpty() || control) return failHandle(ERROR_INVALID_PARAMETER);
  auto request = std::make_shared<Request>();
  request->connection = connection;
  request->bFtp = true;
  request->strObject = fileName;
  request->dwFlags = flags;
  setLastResponse(QString());
  if (!configureTransfer(*request, ftpUrl(*connection, remotePathForUrl(fileName)), connection->strHost,
                         connection->nPort))
    return nullptr;
  configureFtp(*request);
  curl_easy_setopt(request->easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(request->easy, CURLOPT_TRANSFERTEXT, (flags & 3) == FTP_TRANSFER_TYPE_ASCII ? 1L : 0L);
  if (!request->start()) return failHandle(ERROR_INTERNET_INTERNAL_ERROR);
  // The file is open once the server has taken STOR and asks for data.
  request->pump([&] { return request->bReadCalled; });
  if (!request->bReadCalled)
    return failHandle(request->nResult == CURLE_OK ? ERROR_INTERNET_EXTENDED_ERROR : request->errorCode());
  SetLastError(ERROR_SUCCESS);
  return toHandle(registerHandle(request));
}
