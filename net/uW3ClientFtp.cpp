// Storing a stream as a file on the FTP server the client is connected to.
#include "net/uInternetStatusForm.h"

uint32_t W3Client::ftpPutStream(const QString& remotePath, TStream& stream, bool bAscii) {
  uint32_t total = 0;
  nUnconfirmedBytes = 0;
  try {
    // The popup tells what goes on should the server keep the upload waiting.
    TOperation operation(*this, QStringLiteral("Sending request..."));
    if (bCancelled || !isInetHandleOpen(hSession) || !isInetHandleOpen(hConnection))
      throw notConnected("connection failed", 1347);
    if (bVerbose) {
      LogDebugLine(QStringLiteral("Uri: ") + remotePath);
      LogDebugLine(QStringLiteral("Stream size: %1").arg(static_cast<int32_t>(stream.size())));
    }
    if (!isInetHandleOpen(hRequest))
      hRequest = FtpOpenFileW(hConnection, remotePath, GENERIC_WRITE,
                              bAscii ? FTP_TRANSFER_TYPE_ASCII : FTP_TRANSFER_TYPE_BINARY, 0);
    if (!isInetHandleOpen(hRequest)) throw inetFailure("request failed...", 1364);
    stream.seek(0);
    char buffer[2048];
    for (;;) {
      const qint64 count = stream.read(buffer, sizeof(buffer));
      if (count <= 0) break;
      DWORD written = 0;
      if (!InternetWriteFile(hRequest, buffer, static_cast<DWORD>(count), &written) || written == 0)
        throw inetFailure("request failed...", 1373);
      total += written;
    }
    // Closing ends the transfer; a file the server did not confirm is a
    // failed upload, not a stored one.
    const HINTERNET file = hRequest;
    hRequest = nullptr;
    if (!InternetCloseHandle(file)) {
      // Sent whole and then not confirmed: the server may well keep it.
      if (ol::inet::lastUploadSentWhole()) nUnconfirmedBytes = total;
      throw inetFailure("request failed...", 1373);
    }
  } catch (const _TInetException& failure) {
    total = 0;
    recordInetError(failure, strHost, nPort, nProtocol, remotePath, bVerbose);
  } catch (...) {
    total = 0;
    recordInetError(_TInetException{0, QStringLiteral("unknown exception...")}, strHost, nPort, nProtocol, strUri,
                    bVerbose);
  }
  closeRequest();
  if (total > 0 && bVerbose) LogDebugLine(QStringLiteral("FTP put complete"));
  return total;
}
