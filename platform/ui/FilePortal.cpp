/*
 * Shows file dialogs through the desktop portal over D-Bus and turns its answer into the same
 * result the Qt dialog gives. A run first checks the portal's version, builds the options,
 * subscribes to the answer signal and only then sends the call; a local event loop waits while the
 * program's windows are disabled. An empty optional means the portal could not take the request
 * and the caller should use another dialog, whereas a result that is not accepted means the dialog
 * was cancelled or gave no usable file.
 */
#include "platform/ui/FilePortal.h"

#include "platform/ui/FileDialogs.h"
#include "platform/ui/Transients.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <vector>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// Bounds only the method calls, which return without waiting for the user. The time the dialog
// stays open has no limit.
constexpr int kCallTimeoutMs = 5000;

// One pattern of a filter: kind 0 is a glob, 1 a MIME type.
struct TPortalRule {
  // Must stay an unsigned 32-bit value followed by a string, the (us) of the portal's filter type.
  uint kind = 0;
  QString pattern;
};
// A named filter: the portal's (sa(us)).
struct TPortalFilter {
  QString name;
  QList<TPortalRule> rules;
};

} // namespace

// The macro has to stand at global scope, which is why the unnamed namespace is closed and opened
// again around it.
Q_DECLARE_METATYPE(TPortalRule)
Q_DECLARE_METATYPE(TPortalFilter)

namespace {

// Writing and reading must go through the fields in the same order, as D-Bus structures carry no
// field names.
QDBusArgument& operator<<(QDBusArgument& arg, const TPortalRule& rule) {
  arg.beginStructure();
  arg << rule.kind << rule.pattern;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TPortalRule& rule) {
  arg.beginStructure();
  arg >> rule.kind >> rule.pattern;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const TPortalFilter& filter) {
  arg.beginStructure();
  arg << filter.name << filter.rules;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TPortalFilter& filter) {
  arg.beginStructure();
  arg >> filter.name >> filter.rules;
  arg.endStructure();
  return arg;
}

// The static makes this run once. Inner types come first, because Qt works out the signature of a
// filter from that of the rules in its list. It must run before a filter is put into a message.
void registerTypes() {
  static const bool done = [] {
    qDBusRegisterMetaType<TPortalRule>();
    qDBusRegisterMetaType<QList<TPortalRule>>();
    qDBusRegisterMetaType<TPortalFilter>();
    qDBusRegisterMetaType<QList<TPortalFilter>>();
    return true;
  }();
  (void)done;
}

// The filters of a VCL filter text ("PNG files|*.png|All files|*.*").
// "*.*" means every file, as it does on Windows.
QList<TPortalFilter> portalFilters(const QString& vclFilter) {
  QList<TPortalFilter> out;
  const QStringList parts = vclFilter.split(QLatin1Char('|'));
  // Names sit at even places and patterns at odd ones: "PNG|*.png;*.apng|All|*.*" gives PNG with
  // two rules and All with the single rule "*". A last name without patterns is dropped, and an
  // empty text gives no filter. Each pair adds exactly one filter, so a one-based filterIndex of n
  // is entry n - 1.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    TPortalFilter filter;
    filter.name = parts[i];
    for (const QString& glob : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      filter.rules.append({0, glob.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : glob.trimmed()});
    out.append(filter);
  }
  return out;
}

// A folder as the portal takes it: its bytes, ending in a zero byte.
QByteArray folderBytes(const QString& folder) { return QFile::encodeName(folder) + '\0'; }

// Keeps the program's windows from taking input while the portal's dialog
// is up, as a modal dialog of its own would.
class TInputBlock {
public:
  TInputBlock() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isEnabled()) {
        // Only windows that were enabled are noted, so one that was already disabled stays so
        // afterwards. QPointer turns null if a window is destroyed while the event loop runs.
        vBlocked.emplace_back(w);
        w->setEnabled(false);
      }
  }
  ~TInputBlock() {
    for (const QPointer<QWidget>& w : vBlocked)
      if (w) w->setEnabled(true);
  }

private:
  std::vector<QPointer<QWidget>> vBlocked;
};

} // namespace

namespace ol::ui {

// Waits for the portal's answer to one request.
class TPortalAnswer : public QObject {
  Q_OBJECT
public:
  bool bAnswered = false;
  // In the portal's protocol 0 means success, so the starting value must be something else.
  uint nResponse = 2;
  QVariantMap results;
  QEventLoop loop;

public Q_SLOTS:
  // The signature has to match the text in the SLOT() connections, which is looked up at run time,
  // not checked by the compiler.
  void response(uint code, const QVariantMap& values) {
    bAnswered = true;
    nResponse = code;
    results = values;
    loop.quit();
  }
};

TFilePortal::TFilePortal(const QDBusConnection& connection) : bus(connection) {}

unsigned TFilePortal::version() {
  if (nVersion) return *nVersion;
  // Stored before the first check, so each early return and a failed call leave a remembered 0:
  // the bus is asked once per object, and a portal that turns up later is not noticed.
  nVersion = 0u;
  if (!bus.isConnected() || !bus.interface()) return 0;
  const bool running = bus.interface()->isServiceRegistered(kService).value();
  // A service neither running nor startable on demand is ruled out here, without a call that could
  // wait for the timeout.
  if (!running && !bus.interface()->activatableServiceNames().value().contains(kService)) return 0;
  // Asking for the version starts the portal when it is started on demand.
  QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kChooser << QStringLiteral("version");
  const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
    nVersion = qdbus_cast<QDBusVariant>(reply.arguments().first()).variant().toUInt();
  return *nVersion;
}

bool TFilePortal::available() { return version() > 0; }

std::optional<FileDialogResult> TFilePortal::run(const FileDialogRequest& r) {
  // Choosing a folder came with the third version.
  if (!available() || (r.kind == FileDialogRequest::Folder && version() < 3)) return std::nullopt;
  registerTypes();
  const bool save = r.kind == FileDialogRequest::Save;
  // The counter gives each request its own token and so its own object path, which keeps a late
  // answer to one dialog from reaching the next.
  const QString token = QStringLiteral("ordelune%1").arg(++nRequests);
  QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("modal"), true}};
  const QList<TPortalFilter> filters = portalFilters(r.filter);
  if (!filters.isEmpty() && r.kind != FileDialogRequest::Folder) {
    options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
      options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters[r.filterIndex - 1]));
  }
  const QString folder = startFolderOf(r);
  if (save || version() >= 3) options.insert(QStringLiteral("current_folder"), folderBytes(folder));
  if (save && !r.fileName.isEmpty()) options.insert(QStringLiteral("current_name"), QFileInfo(r.fileName).fileName());
  if (r.kind == FileDialogRequest::OpenMultiple) options.insert(QStringLiteral("multiple"), true);
  if (r.kind == FileDialogRequest::Folder) options.insert(QStringLiteral("directory"), true);

  QWidget* owner = r.owner ? r.owner->window() : ownerWindowFor(nullptr);
  // Under X11 the portal takes the window's id in hexadecimal: 41943047 becomes "x11:2800007". On
  // other platforms the text is empty and the dialog has no parent.
  const QString parent = owner && QGuiApplication::platformName() == QLatin1String("xcb")
                             ? QStringLiteral("x11:") + QString::number(owner->winId(), 16)
                             : QString();

  // The answer comes as a signal on the request's object, whose path the
  // portal makes from our bus name and the token: listen before asking.
  TPortalAnswer answer;
  // A bus name of ":1.42" loses its colon and becomes "1_42", so the first request's path ends in
  // "/request/1_42/ordelune1".
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString expected = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  bus.connect(kService, expected, kRequest, QStringLiteral("Response"), &answer, SLOT(response(uint, QVariantMap)));
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kChooser,
                                                     save ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
  call << parent << r.title << options;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  // The reply brings only the request's handle; the chosen files come later with the signal.
  // Without a handle no answer can be awaited, so the caller gets nothing and falls back.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    bus.disconnect(kService, expected, kRequest, QStringLiteral("Response"), &answer,
                   SLOT(response(uint, QVariantMap)));
    return std::nullopt;
  }
  const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
  // An older portal names the request its own way.
  if (handle != expected)
    bus.connect(kService, handle, kRequest, QStringLiteral("Response"), &answer, SLOT(response(uint, QVariantMap)));

  // Waiting is skipped when the answer is already in: a quit() sent before exec() has no effect,
  // and the loop would then wait on.
  if (!answer.bAnswered) {
    // A portal that goes away answers nothing: the dialog then counts as
    // cancelled.
    QDBusServiceWatcher watcher(kService, bus, QDBusServiceWatcher::WatchForUnregistration);
    // This ends the loop but leaves bAnswered false, which is how the test below tells a lost
    // portal from an answer.
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &answer.loop, &QEventLoop::quit);
    // Lives only as long as this block, so the windows take input again before the result is
    // built.
    const TInputBlock block;
    answer.loop.exec();
  }
  bus.disconnect(kService, expected, kRequest, QStringLiteral("Response"), &answer, SLOT(response(uint, QVariantMap)));
  // When both paths are the same, the first call has removed the connection and this one finds
  // nothing to do.
  bus.disconnect(kService, handle, kRequest, QStringLiteral("Response"), &answer, SLOT(response(uint, QVariantMap)));

  FileDialogResult result;
  result.filterIndex = r.filterIndex;
  if (!answer.bAnswered || answer.nResponse != 0) return result;
  for (const QString& uri : answer.results.value(QStringLiteral("uris")).toStringList()) {
    const QUrl url(uri);
    if (url.isLocalFile()) result.files << url.toLocalFile();
  }
  if (r.kind != FileDialogRequest::OpenMultiple && result.files.size() > 1) result.files = result.files.mid(0, 1);
  const QVariant current = answer.results.value(QStringLiteral("current_filter"));
  // The structure arrives still in its D-Bus form and has to be unpacked. The portal returns the
  // filter itself, not its number, so it is found again by name; without a match the requested
  // index stays.
  if (current.canConvert<QDBusArgument>()) {
    const TPortalFilter chosen = qdbus_cast<TPortalFilter>(current.value<QDBusArgument>());
    for (int i = 0; i < filters.size(); ++i)
      if (filters[i].name == chosen.name) result.filterIndex = i + 1;
  }
  result.accepted = !result.files.isEmpty();
  return result;
}

// One object serves the whole process, so the remembered version and the request counter are
// shared by all dialogs run through it.
TFilePortal& desktopFilePortal() {
  static TFilePortal portal(QDBusConnection::sessionBus());
  return portal;
}

} // namespace ol::ui

#include "FilePortal.moc"
