// The failure record and last-error text, the debug log, and the status
// popup.
#include "net/uInternetStatusForm.h"

#include "base/uMiscUtils.h"
#include "platform/ui/Transients.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SysTime.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TW3Failure gLastW3Failure;
int gLogLineCounter = 20;

constexpr uint32_t kLogLimit = 8000000;
// A server's reply appended to an error text is cut here.
constexpr qsizetype kMaxReplyChars = 9999;

} // namespace

// ---------------------------------------------------------------- failures

namespace {

QString tookTooLongText(DWORD limitMs) {
  const DWORD seconds = (limitMs + 999) / 1000;
  const QString span = seconds >= 120 && seconds % 60 == 0 ? QStringLiteral("%1 minutes").arg(seconds / 60)
                       : seconds == 1                      ? QStringLiteral("1 second")
                                                           : QStringLiteral("%1 seconds").arg(seconds);
  return QStringLiteral("The transfer was stopped because it took too long: it had not ended after %1.\r\n").arg(span);
}

} // namespace

_TInetException inetFailure(const char* text, int number) {
  _TInetException failure;
  failure.strText = QString::fromLatin1(text);
  failure.strMessage = failure.strText + QStringLiteral(" (line ") + QString::number(number) + QLatin1Char(')');
  failure.nCode = GetLastError();
  return failure;
}

void recordInetError(const _TInetException& failure, const QString& host, int32_t port, uint8_t protocol,
                     const QString& uri, bool log) {
  const QString scheme = protocol == protoHTTP    ? QStringLiteral("http://")
                         : protocol == protoHTTPS ? QStringLiteral("https://")
                                                  : QStringLiteral("ftp://");
  // The address may carry a token in its query: it is shown masked.
  const QString url = maskSecrets(scheme + host + QLatin1Char(':') + QString::number(port) + uri);
  // A time-out at the bound on a transfer's whole time is no server that
  // stopped answering: the text says what happened.
  const DWORD timeLimit = failure.nCode == ERROR_INTERNET_TIMEOUT ? ol::inet::lastTransferTimeLimit() : 0;
  QString description = timeLimit > 0 ? tookTooLongText(timeLimit) : ol::inet::libraryMessage(failure.nCode);
  if (description.isEmpty()) description = ol::inet::systemMessage(failure.nCode);
  // The number of the failure is a developer's: the box shows the failure,
  // the debug log the number too.
  const QString shown = failure.strText.isEmpty() ? failure.strMessage : failure.strText;
  QString text = shown + QStringLiteral("\r\n\r\n") + url + QStringLiteral("\r\n\r\n[") +
                 QString::number(static_cast<int32_t>(failure.nCode)) + QStringLiteral("] - ") + description;
  if (log) {
    LogDebugLine(QStringLiteral("*** Error ***"));
    LogDebugLine(url + failure.strMessage);
  }
  if (failure.nCode == ERROR_INTERNET_EXTENDED_ERROR) {
    DWORD length = 0;
    InternetGetLastResponseInfoW(nullptr, nullptr, &length);
    if (length > 0) {
      std::u16string reply(length + 1, u'\0');
      DWORD size = length + 1;
      if (InternetGetLastResponseInfoW(nullptr, reply.data(), &size) && size > 0)
        text += QStringLiteral("\r\n") +
                QString::fromUtf16(reply.data(), static_cast<qsizetype>(size)).left(kMaxReplyChars);
    }
  }
  gLastW3Failure = {failure.nCode, ol::inet::lastTransferReachedServer(), timeLimit > 0, text};
  if (log) LogDebugLine(text);
}

QString getLastW3Error() { return gLastW3Failure.strText; }
TW3Failure lastW3Failure() { return gLastW3Failure; }

// ---------------------------------------------------------------- debug log

namespace {

// scheme://user:password@host: everything from the "//" to the last "@"
// before the host becomes "***". A user name may hold "@" and a password
// "/", "#", "?" or a blank, so the host cannot be told by the address's
// syntax: the login is taken to end at the last "@" before the end of the
// line or before the next address that follows a blank, a quote or an
// angle bracket. Hiding too much of a line is the safe side.
QString maskUrlLogins(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("[a-z][a-z0-9+.-]*://"),
                                         QRegularExpression::CaseInsensitiveOption);
  struct Address {
    qsizetype start, loginStart;
  };
  std::vector<Address> addresses;
  for (QRegularExpressionMatchIterator it = scheme.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    addresses.push_back({m.capturedStart(), m.capturedEnd()});
  }
  if (addresses.empty()) return text;
  // Where a login must end: line ends, and addresses that begin after a
  // blank, a quote or an angle bracket; the end of the text.
  std::vector<qsizetype> limits;
  std::vector<qsizetype> ats;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) limits.push_back(i);
    if (c == QLatin1Char('@')) ats.push_back(i);
  }
  for (const Address& a : addresses) {
    const QChar before = a.start > 0 ? text[a.start - 1] : QLatin1Char(' ');
    if (before.isSpace() || before == QLatin1Char('"') || before == QLatin1Char('\'') || before == QLatin1Char('<') ||
        before == QLatin1Char('>'))
      limits.push_back(a.start);
  }
  limits.push_back(text.size());
  std::sort(limits.begin(), limits.end());

  QString out;
  qsizetype copied = 0;
  for (const Address& a : addresses) {
    // An address inside a login already hidden goes with it.
    if (a.start < copied) continue;
    const qsizetype limit = *std::upper_bound(limits.begin(), limits.end(), a.start);
    const auto after = std::lower_bound(ats.begin(), ats.end(), limit);
    if (after == ats.begin() || *(after - 1) < a.loginStart) continue;
    const qsizetype at = *(after - 1);
    out += QStringView(text).mid(copied, a.loginStart - copied);
    out += QStringLiteral("***");
    copied = at;
  }
  out += QStringView(text).mid(copied);
  return out;
}

} // namespace

QString maskSecrets(const QString& text) {
  // Names whose values are secrets: passwords, tokens, signatures, keys,
  // session ids and authorisation headers, in forms, queries, replies,
  // headers, XML and JSON.
  static const QString names = QStringLiteral(
      "(?:passwd|password|pass|pwd|secret|[a-z_]*_secret|token|[a-z_]*_token|[a-z_]*token|auth|authorization|"
      "proxy-authorization|api_sig|sig|signature|[a-z_]*_signature|(?:x-)?api[-_]?key|key|sid|lsid|cookie|"
      "set-cookie|captchatoken)");
  static const QRegularExpression field(QStringLiteral("(^|[?&;\\s])(") + names +
                                            QStringLiteral(")=(?![\"'])([^&\\s]*)"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression header(QStringLiteral("(^|\\s)(") + names + QStringLiteral(")(:[ \\t]*)([^\\r\\n]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression attribute(QStringLiteral("(\\s)(") + names +
                                                QStringLiteral(")(\\s*=\\s*)(\"[^\"]*\"|'[^']*')"),
                                            QRegularExpression::CaseInsensitiveOption);
  // (An element that closes itself has no text.)
  static const QRegularExpression element(QStringLiteral("<(") + names + QStringLiteral(")(\\s[^>]*)?(?<!/)>([^<]*)</"),
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression json(QStringLiteral("(\"") + names + QStringLiteral("\"\\s*:\\s*)\"[^\"]*\""),
                                       QRegularExpression::CaseInsensitiveOption);
  // <password value="..."/>: a secret element whose value is an attribute.
  static const QRegularExpression valueAttribute(
      QStringLiteral("(<") + names + QStringLiteral("\\b[^>]*?\\svalue\\s*=\\s*)(\"[^\"]*\"|'[^']*'|[^\\s/>]+)"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(attribute, QStringLiteral("\\1\\2\\3\"***\""));
  out.replace(field, QStringLiteral("\\1\\2=***"));
  out.replace(header, QStringLiteral("\\1\\2\\3***"));
  out.replace(element, QStringLiteral("<\\1\\2>***</"));
  out.replace(json, QStringLiteral("\\1\"***\""));
  out.replace(valueAttribute, QStringLiteral("\\1\"***\""));
  // The host a client connects to and the address it requests, written
  // without a scheme: a login in them ends at the last "@" before the
  // path.
  static const QRegularExpression bareLogin(QStringLiteral("^((?:Connecting to|Uri): *)[^\\r\\n/]*@"),
                                            QRegularExpression::MultilineOption);
  out.replace(bareLogin, QStringLiteral("\\1***@"));
  return maskUrlLogins(out);
}

uint32_t fileSizeOf(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return static_cast<uint32_t>(file.size() & 0xFFFFFFFF);
}

int debugLogLineCounter() { return gLogLineCounter; }
void setDebugLogLineCounter(int value) { gLogLineCounter = value; }

void LogDebugLine(const QString& text) {
  const QString path = getDebugLogPath();
  const QByteArray encoded = QFile::encodeName(path);
  ++gLogLineCounter;
  if (gLogLineCounter > 20 && fileSizeOf(path) > kLogLimit) {
    const int fd = ::open(encoded.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    gLogLineCounter = 0;
  }
  // The product's folder is made when missing, private to the user: the
  // log holds what the program sent and received.
  const QString folder = QFileInfo(path).absolutePath();
  if (!QFileInfo::exists(folder)) ::mkdir(QFile::encodeName(folder).constData(), 0700);
  const QString entry = QLatin1Char('\n') + Now().toString(QStringLiteral("H:mm:ss")) + QStringLiteral(":\t ") +
                        ol::text::decodeAnsi(ol::text::encodeAnsi(maskSecrets(text))) + QLatin1Char('\n');
  // Written as a text-mode file is: every line feed as CR LF.
  QByteArray bytes = ol::text::encodeAnsi(entry);
  bytes.replace("\n", "\r\n");
  const int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n <= 0) break;
    p += n;
    left -= n;
  }
  ::close(fd);
}

// ---------------------------------------------------------------- popup

namespace {

// Two linked screens on white, 25 x 25.
QImage connectionPicture() {
  QImage image(25, 25, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  const QColor frame(0x40, 0x40, 0x40), glass(0x3A, 0x7B, 0xD5);
  for (const QPoint at : {QPoint(1, 2), QPoint(13, 11)}) {
    p.setPen(frame);
    p.setBrush(glass);
    p.drawRect(at.x(), at.y(), 10, 8);
    p.drawLine(at.x() + 5, at.y() + 9, at.x() + 5, at.y() + 10);
    p.drawLine(at.x() + 2, at.y() + 11, at.x() + 8, at.y() + 11);
  }
  p.setPen(QPen(QColor(0xD0, 0x6A, 0x1E), 1, Qt::DotLine));
  p.drawLine(6, 14, 6, 17);
  p.drawLine(6, 17, 12, 17);
  return image;
}

void processPendingEvents() {
  for (int i = 0; i < 10; ++i)
    Application->ProcessMessages();
}

} // namespace

TProxyOwnerLock::TProxyOwnerLock(std::function<void()> onCloseRequest) : onClose(std::move(onCloseRequest)) {
  if (nDepth++ > 0 || !_ProxySettings || !_ProxySettings->parentWidget()) return;
  pOwner = _ProxySettings->parentWidget()->window();
  bWasDisabled = pOwner->testAttribute(Qt::WA_Disabled);
  pOwner->installEventFilter(this);
  pOwner->setEnabled(false);
}

TProxyOwnerLock::~TProxyOwnerLock() {
  --nDepth;
  if (!pOwner) return;
  pOwner->removeEventFilter(this);
  if (!bWasDisabled) pOwner->setEnabled(true);
}

bool TProxyOwnerLock::eventFilter(QObject* watched, QEvent* event) {
  if (watched != pOwner || event->type() != QEvent::Close) return false;
  event->ignore();
  if (onClose) onClose();
  return true;
}

TInternetStatusForm::TInternetStatusForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("InternetStatusForm"));
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  setWindowFlag(Qt::Tool, true);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  resize(369, 75);

  Panel1 = new TPanel(this);
  Panel1->SetName(QStringLiteral("Panel1"));
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetBounds(0, 0, 369, 75);
  Panel1->setAutoFillBackground(true);
  QPalette white = Panel1->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(white);

  Image1 = new TImage(Panel1);
  Image1->SetName(QStringLiteral("Image1"));
  Image1->SetBounds(21, 22, 25, 25);
  Image1->SetImage(connectionPicture());

  lblStatus = new TLabel(Panel1);
  lblStatus->SetName(QStringLiteral("lblStatus"));
  QFont bold(QStringLiteral("Tahoma"));
  bold.setPointSize(10);
  bold.setBold(true);
  lblStatus->setFont(bold);
  lblStatus->SetBounds(60, 27, 10, 16);
  lblStatus->SetCaption(QStringLiteral("  "));

  btnCancel = makeControl<TButton>(Panel1, QStringLiteral("btnCancel"), 282, 25, 75, 25);
  btnCancel->SetCaption(QStringLiteral("Cancel"));
  btnCancel->SetCancel(true);
  btnCancel->OnClick = [this](TObject*) {
    btnCancel->setEnabled(false);
    if (OnCancel) OnCancel();
  };
}

void TInternetStatusForm::SetStatus(const QString& text) {
  lblStatus->SetCaption(text);
  Repaint();
  TProxyOwnerLock lock;
  processPendingEvents();
  showWorking();
  Show();
  processPendingEvents();
}

void TInternetStatusForm::showWorking(const QString& text) {
  if (!text.isNull()) lblStatus->SetCaption(text);
  // Called at every wait of a transfer: once up, the popup stays as it is.
  if (isVisible()) return;
  // Shown again a moment after it was hidden (one operation of a transfer
  // follows another), the same window could meet the window manager still
  // withdrawing it, and stay unmapped or behind: a new window has no past.
  if (testAttribute(Qt::WA_WState_Created)) destroy();
  // It belongs to the window that started the transfer (a modal dialog as
  // a rule): kept above that window, and taking input under its modality,
  // which blocks every window that does not belong to it.
  ol::ui::keepAboveOwner(this, ol::ui::ownerWindowFor(this));
  CenterOnScreen();
  btnCancel->setEnabled(true);
  Show();
  // Escape reaches Cancel only in the active window; the window below is
  // locked while the transport works.
  activateWindow();
}
