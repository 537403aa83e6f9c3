// The transport: the client `W3Client` for HTTP, HTTPS and FTP (one object
// per operation, used synchronously on the user-interface thread), its
// status popup, the failure record and the last-error text, the debug log,
// and the text helpers the upload clients use with it (URL splitting,
// percent-encoding, content types).
//
// Failures never leave the transport as exceptions: each operation catches
// its `_TInetException`, closes what it opened, records one text (read with
// getLastW3Error) and returns false or 0.
#pragma once
#include "net/uProxySettingsForm.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Streams.h"
#include "platform/wininet/WinInet.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TButton;
class TImage;
class TLabel;
class TPanel;

// ---------------------------------------------------------------- failures

struct _TInetException {
  _TInetException(uint32_t code = 0, QString message = {}, QString text = {})
      : nCode(code), strMessage(std::move(message)), strText(std::move(text)) {}
  uint32_t nCode = 0;
  // "%s (line %d)": the failure and the number that tells a developer
  // where it came from.
  QString strMessage;
  // The failure as the user reads it, without that number; empty when the
  // message holds none.
  QString strText;
};

// "%s (line %d)" from the failure text and its number, with the calling
// thread's last error code.
_TInetException inetFailure(const char* text, int number);

// Protocols of a connection.
constexpr uint8_t protoFTP = 0;
constexpr uint8_t protoHTTP = 1;
constexpr uint8_t protoHTTPS = 2;

// Builds the user-visible text of a failure (without the number of its
// message) and keeps it as the last error; with `log`, writes the failure,
// with its number, to the debug log.
void recordInetError(const _TInetException& failure, const QString& host, int32_t port, uint8_t protocol,
                     const QString& uri, bool log);
// The text of the most recent failure of any client.
QString getLastW3Error();
// The most recent failure of any client: its text (as getLastW3Error), its
// code, and whether its transfer had reached the server (a time-out then is
// a server that stopped answering, not one that cannot be reached) or was
// stopped for taking too long.
struct TW3Failure {
  uint32_t nCode = 0;
  bool bServerReached = false;
  // A time-out that came at the bound on the transfer's whole time.
  bool bTookTooLong = false;
  QString strText;
};
TW3Failure lastW3Failure();

// ---------------------------------------------------------------- debug log

// Appends one time-stamped entry to "debug.txt" (tests no flag itself).
// Values of secret fields and headers are written as "***".
void LogDebugLine(const QString& text);
// The file's size in bytes (low 32 bits); 0 when it cannot be opened.
uint32_t fileSizeOf(const QString& fileName);
// The text with the values of password, token, signature, session and
// authorisation fields, headers, attributes and elements replaced by "***",
// and so the login of every address ("ftp://***@host/").
QString maskSecrets(const QString& text);
// The log's counter of lines written since it was last emptied (tests).
int debugLogLineCounter();
void setDebugLogLineCounter(int value);

// ---------------------------------------------------------------- helpers

// Percent-encodes the text's UTF-8 bytes in lower-case hex, keeping A-Z,
// a-z, 0-9 and ~ ! * ( ) '.
QString urlEncode(const QString& text);
// Splits a URL into scheme, user, password, host, port and path: the
// scheme up to the first ":" followed by "/", the login up to the last "@"
// of the authority (user and password percent-decoded), the host up to the
// first "/" after it and its port after a ":"; each part at most 1023
// characters.
void parseUrl(const QString& url, QString& scheme, QString& user, QString& password, QString& host, int32_t& port,
              QString& path);
// What the splitter found, and whether the URL named the port itself.
struct TUrlParts {
  QString strScheme, strUser, strPassword, strHost, strPath;
  int32_t nPort = 0;
  bool bPortGiven = false;
};
TUrlParts splitUrl(const QString& url);
// The content type for a file name's extension; "text/plain" by default.
QString MimeTypeOf(const QString& fileName);
// Ten hyphens and 40 letters drawn from the run-time's random numbers.
QString MakeBoundary();

// ---------------------------------------------------------------- popup

// The borderless popup that tells what a client is doing while it works,
// with the Cancel that ends the work at once (Escape clicks it too).
class TInternetStatusForm : public TForm {
  Q_OBJECT
public:
  explicit TInternetStatusForm(QWidget* owner = nullptr);
  // Shows the text, shows the popup centred above other windows, and lets
  // pending events run (10 rounds before showing it, 10 after). While they
  // run, the window that owns the proxy settings cannot be closed.
  void SetStatus(const QString& text);
  // Shows the hidden popup centred, active and with Cancel ready, without
  // letting events run; a null text keeps the one shown.
  void showWorking(const QString& text = QString());

  TPanel* Panel1;
  TImage* Image1;
  TLabel* lblStatus;
  TButton* btnCancel;
  // What Cancel does; the button stays pressed (disabled) until the popup
  // is shown for new work.
  std::function<void()> OnCancel;
};

// While one lives, the window that owns the proxy settings (the upload
// dialog) takes no input, and a request to close it runs `onClose` instead
// of closing it, so that the transport operation's caller is not destroyed
// under it. Only the outermost of nested locks acts.
class TProxyOwnerLock : public QObject {
public:
  explicit TProxyOwnerLock(std::function<void()> onClose = nullptr);
  ~TProxyOwnerLock() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  static inline int nDepth = 0;
  QPointer<QWidget> pOwner;
  bool bWasDisabled = false;
  std::function<void()> onClose;
};

// ---------------------------------------------------------------- client

class W3Client {
public:
  // One POST argument, file part or extra header.
  struct HTTP_ARG {
    QString strName;
    QString strValue;
    QString strContentType;
    std::unique_ptr<TStream> pStream;
    bool bFile = false;
  };

  explicit W3Client(bool bVerbose);
  virtual ~W3Client();
  W3Client(const W3Client&) = delete;
  W3Client& operator=(const W3Client&) = delete;

  void setProxy(_TProxyOptions options);
  // A null user or password (QString()) takes the URL's; an empty one wins.
  bool connect(const QString& url, const QString& user, const QString& password, const QString& agent, bool bPassive);
  // Ends the operation under way at once (the session it waits on is
  // closed) and makes every later operation of the client fail at once with
  // ERROR_INTERNET_OPERATION_CANCELLED. The popup's Cancel calls it, and so
  // does a close of the window the operation locks.
  void cancel();
  virtual bool openConnection(const QString& host, int32_t port, const QString& user, const QString& password,
                              uint8_t protocol, const QString& agent, bool bPassive);

  void addArgument(const QString& name, const QString& value, const QString& contentType = QString());
  void addIntArgument(const QString& name, int32_t value);
  // The client owns the stream from now on.
  void addStreamArgument(const QString& name, std::unique_ptr<TStream> stream, const QString& fileName,
                         const QString& contentType = QString());
  void addHeader(const QString& name, const QString& value);
  void clearArguments();
  void clearHeaders();
  void clearAll();

  // Methods: 0 GET, 1 url-encoded POST, 2 multipart/form-data POST, 3
  // multipart/related POST. A null URI means strUri.
  bool request(const QString& uri, uint8_t method, const QString& referer = QString());
  // Stores the stream (from its start) as the remote file; the bytes stored,
  // 0 on failure.
  uint32_t ftpPutStream(const QString& remotePath, TStream& stream, bool bAscii);
  // After a failed ftpPutStream: the bytes of the file when all of them had
  // gone out to the server before the failure (it came while the server
  // was to confirm the file, which it may keep); 0 otherwise.
  uint32_t nUnconfirmedBytes = 0;

  // The body as text; what was read when the read failed or stopped.
  QString getResponseText();
  // The same, and whether the body came whole: false when the transport
  // failed before its end or the body grew beyond kMaxReplyBytes (the rest
  // is then not read); getLastW3Error() says which.
  bool readResponseText(QString& text);
  uint32_t readResponse(char* buffer, uint32_t size);
  int32_t queryStatusCode();
  QString getRawHeaders();
  uint32_t queryRawHeadersLength();
  bool queryRawHeaders(char16_t* buffer, uint32_t byteSize);

  bool bVerbose;
  _TProxyOptions strProxyOptions;
  std::unique_ptr<TInternetStatusForm> pStatusForm;
  HINTERNET hSession = nullptr;
  HINTERNET hConnection = nullptr;
  HINTERNET hRequest = nullptr;
  QString strHost;
  QString strUser;
  QString strPassword;
  QString strUri;
  int32_t nPort = 0;
  uint8_t nProtocol = protoHTTP;
  std::vector<std::unique_ptr<HTTP_ARG>> vArguments;
  std::vector<std::unique_ptr<HTTP_ARG>> vHeaders;
  // The last read of the current reply failed.
  bool bReadFailed = false;
  // Why the client has no connection: its failed connection's error, or an
  // invalid handle when it never connected.
  uint32_t nConnectError = ERROR_INVALID_HANDLE;
  bool bCancelled = false;

  // The most of a reply body read into memory: far more than any service
  // answers, far less than would hurt.
  static constexpr qsizetype kMaxReplyBytes = 4 * 1024 * 1024;

protected:
  // The span of one operation (connecting, a request, an FTP file, reading
  // a reply): while it waits for the network the program's events run and
  // the popup (with `status` when given) offers Cancel; the window that owns
  // the proxy settings is locked, a close of it cancelling; and when it
  // ends the popup goes, so that nothing a caller shows next lies under it.
  class TOperation {
  public:
    explicit TOperation(W3Client& client, const QString& status = QString());
    ~TOperation();
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

  private:
    W3Client& client;
    const bool bOutermost;
    std::unique_ptr<TProxyOwnerLock> pLock;
    std::optional<ol::inet::EventsWhileWaiting> events;
  };
  int nOperations = 0;
  // A cancelled client fails the step it is at: `text` and `number` with
  // ERROR_INTERNET_OPERATION_CANCELLED.
  void failIfCancelled(const char* text, int number) const;

  virtual bool sendMultipartPost(const QString& uri, const QString& referrer, uint8_t kind);
  virtual bool sendUrlEncodedPost(const QString& uri, const QString& referrer);
  virtual bool sendGet(const QString& uri, const QString& referrer);

  size_t urlEncodedBodyLength() const;
  size_t writeUrlEncodedBody(char* destination, size_t size) const;
  QString buildHeaderText();
  // Sends the extra headers (consuming them) with the open request; a
  // refusal fails with "additional header failed..." and that number.
  void addExtraHeaders(int failureNumber);
  // The whole multipart body; `capacity` gets the size estimate the log names.
  QByteArray buildMultipartBody(const QString& boundary, uint8_t kind);
  uint32_t multipartBodyCapacity() const;

  void closeRequest();
  void closeConnection();
  // The failure of a step that needs the connection on a client without
  // one: it carries the connection's own error (the address is the one the
  // client tried).
  _TInetException notConnected(const char* text, int number) const;
  void readFailed(const _TInetException& failure);
  void connectionFailed(const _TInetException& failure, const QString& host, int32_t port, uint8_t protocol);
};

// Whether a handle is open (neither null nor -1).
inline bool isInetHandleOpen(HINTERNET handle) {
  return handle != nullptr && handle != reinterpret_cast<HINTERNET>(static_cast<intptr_t>(-1));
}
