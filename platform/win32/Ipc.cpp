#include "platform/win32/Ipc.h"

#include "platform/vcl/Controls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ol::ipc {
namespace {

constexpr char kRequestMagic[4] = {'O', 'L', 'B', '1'};
constexpr char kReceiptMagic[4] = {'O', 'L', 'R', '1'};
constexpr char kReplyMagic[4] = {'O', 'L', 'A', '1'};
constexpr int kReceiptSize = 4;
constexpr int kReplySize = 12;
// A listener drops a connection whose request has not arrived whole by then.
constexpr int kRequestTimeoutMs = 5000;

// A name of ours inside the folder or the shared-memory namespace: no
// separator, nothing that could walk elsewhere.
bool isPlainName(const QString& name) {
  return !name.isEmpty() && name.size() <= 200 && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
         name != QLatin1String("..") && !name.contains(QChar(0));
}

// The folder exists (made 0700 when missing), is a real folder, belongs to
// this user and is closed to everybody else.
bool ensurePrivateFolder(const QByteArray& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = QFile::decodeName(path) + QStringLiteral(": ") + why;
    return false;
  };
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return fail(QString::fromLocal8Bit(strerror(errno)));
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return fail(QString::fromLocal8Bit(strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return fail(QStringLiteral("not a folder"));
  if (st.st_uid != ::geteuid()) return fail(QStringLiteral("belongs to another user"));
  if ((st.st_mode & 077) != 0) return fail(QStringLiteral("others may enter it"));
  return true;
}

QByteArray busFolder() {
  const QString base = userFolder();
  if (base.isEmpty()) return {};
  const QByteArray path = QFile::encodeName(base) + "/bus";
  return ensurePrivateFolder(path, nullptr) ? path : QByteArray();
}

bool fillAddress(const QByteArray& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  return true;
}

bool peerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

void putU32(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t getU32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

int remainingMs(const QElapsedTimer& clock, int timeoutMs) { return std::max<qint64>(0, timeoutMs - clock.elapsed()); }

// Writes all of `data` before the deadline.
bool writeAll(int fd, const QByteArray& data, const QElapsedTimer& clock, int timeoutMs) {
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.constData() + done, static_cast<size_t>(data.size() - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      const int left = remainingMs(clock, timeoutMs);
      if (left == 0 || ::poll(&p, 1, left) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

} // namespace

// ---------------------------------------------------------------- folder

QString userFolder(QString* error) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray path = runtime.isEmpty()
                              ? "/tmp/ordelune-" + QByteArray::number(static_cast<qulonglong>(::geteuid()))
                              : runtime + "/ordelune";
  if (!ensurePrivateFolder(path, error)) return {};
  return QFile::decodeName(path);
}

// ---------------------------------------------------------------- named lock

std::unique_ptr<NamedLock> NamedLock::acquire(const QString& name, Outcome* outcome) {
  auto result = [&](Outcome o) {
    if (outcome) *outcome = o;
    return nullptr;
  };
  const QString folder = userFolder();
  if (folder.isEmpty() || !isPlainName(name)) return result(Failed);
  const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return result(Failed);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return result(Failed);
  }
  int rc;
  do
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return result(held ? HeldElsewhere : Failed);
  }
  if (outcome) *outcome = Acquired;
  return std::unique_ptr<NamedLock>(new NamedLock(fd));
}

NamedLock::~NamedLock() {
  // Closing the only descriptor releases the lock; the file stays, so that
  // the next holder does not race with its removal.
  if (fd >= 0) ::close(fd);
}

// ---------------------------------------------------------------- notices

namespace {
QByteArray noticeFolder(const QString& group) {
  const QString base = userFolder();
  if (base.isEmpty() || !isPlainName(group)) return {};
  const QByteArray path = QFile::encodeName(base) + '/' + group.toUtf8();
  return ensurePrivateFolder(path, nullptr) ? path : QByteArray();
}

int flockNow(int fd, int operation) {
  int rc;
  do
    rc = ::flock(fd, operation | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  return rc;
}
} // namespace

std::unique_ptr<Notice> Notice::post(const QString& group, uint64_t key) {
  const QByteArray folder = noticeFolder(group);
  if (folder.isEmpty()) return nullptr;
  const QByteArray name = folder + '/' + QByteArray::number(static_cast<qulonglong>(key)) + '-' +
                          QByteArray::number(static_cast<qlonglong>(::getpid()));
  // Held under a name no reader looks at and given its own only once held:
  // a reader never takes a notice being made for one whose process ended.
  const QByteArray making = name + ".new", path = name + ".lock";
  const int fd = ::open(making.constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (flockNow(fd, LOCK_EX) != 0 || ::rename(making.constData(), path.constData()) != 0) {
    ::unlink(making.constData());
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Notice>(new Notice(fd, path));
}

Notice::~Notice() {
  // Removed while still held: no reader meets it unheld and takes it for
  // the notice of an ended process.
  ::unlink(path.constData());
  ::close(fd);
}

std::vector<HeldNotice> heldNotices(const QString& group) {
  std::vector<HeldNotice> out;
  const QByteArray folder = noticeFolder(group);
  if (folder.isEmpty()) return out;
  const QByteArray own = '-' + QByteArray::number(static_cast<qlonglong>(::getpid())) + ".lock";
  const QStringList entries =
      QDir(QFile::decodeName(folder)).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& entry : entries) {
    const QByteArray name = QFile::encodeName(entry);
    // This process's own notices are not waited for: flock would not tell.
    if (name.endsWith(own)) continue;
    // "<key>-<pid>.lock"
    const qsizetype dash = name.indexOf('-');
    bool keyRead = false, pidRead = false;
    const qulonglong key = name.left(dash).toULongLong(&keyRead);
    const qlonglong pid = name.mid(dash + 1, name.size() - dash - 6).toLongLong(&pidRead);
    if (!keyRead || !pidRead) continue;
    const QByteArray path = folder + '/' + name;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    if (flockNow(fd, LOCK_SH) != 0) {
      if (errno == EWOULDBLOCK) out.push_back({key, pid});
    } else {
      ::unlink(path.constData()); // left by a process that ended
    }
    ::close(fd);
  }
  return out;
}

// ---------------------------------------------------------------- message bus

namespace {
// The listeners of this process, so that a sender here calls them directly
// (it could not wait for a reply from its own thread).
std::vector<BusListener::Impl*> gLocalListeners;
} // namespace

// One accepted connection: reads the request, runs the handler, replies.
class BusConnection final : public QObject {
public:
  BusConnection(QObject* parent, int fd, BusListener::Impl* owner);
  ~BusConnection() override;

private:
  void readMore();
  void handle(const QString& name, const QByteArray& payload);
  void drop() {
    if (pNotifier) pNotifier->setEnabled(false);
    deleteLater();
  }

  int fd;
  BusListener::Impl* pOwner;
  QSocketNotifier* pNotifier;
  QByteArray buffer;
  bool bHandled = false;
};

struct BusListener::Impl {
  BusHandler handler;
  QByteArray path;
  int fd = -1;
  std::unique_ptr<QObject> pConnections; // parent of the open connections
  std::unique_ptr<QSocketNotifier> pNotifier;

  void accept() {
    for (;;) {
      const int c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (!peerIsThisUser(c)) {
        ::close(c);
        continue;
      }
      new BusConnection(pConnections.get(), c, this);
    }
  }
};

BusConnection::BusConnection(QObject* parent, int fd, BusListener::Impl* owner)
    : QObject(parent), fd(fd), pOwner(owner), pNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
  connect(pNotifier, &QSocketNotifier::activated, this, [this] { readMore(); });
  QTimer::singleShot(kRequestTimeoutMs, this, [this] {
    if (!bHandled) drop();
  });
}

BusConnection::~BusConnection() { ::close(fd); }

void BusConnection::readMore() {
  if (bHandled) return;
  char chunk[4096];
  // A sender that stopped waiting (the listener was busy longer than it
  // would wait) has hung up, but its request may lie here whole: the end of
  // the stream only ends a request that is not.
  bool ended = false;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof(chunk));
    if (n > 0) {
      buffer.append(chunk, n);
      if (buffer.size() > 16 + kBusNameMax + kBusPayloadMax) return drop();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    ended = true; // closed, or an error: nothing more comes
    break;
  }
  const auto incomplete = [&] {
    if (ended) drop();
  };
  if (buffer.size() < 8) return incomplete();
  if (std::memcmp(buffer.constData(), kRequestMagic, 4) != 0) return drop();
  const uint32_t nameSize = getU32(buffer.constData() + 4);
  if (nameSize == 0 || nameSize > static_cast<uint32_t>(kBusNameMax)) return drop();
  if (buffer.size() < 8 + static_cast<qsizetype>(nameSize) + 4) return incomplete();
  const uint32_t payloadSize = getU32(buffer.constData() + 8 + nameSize);
  if (payloadSize > static_cast<uint32_t>(kBusPayloadMax)) return drop();
  const qsizetype total = 12 + static_cast<qsizetype>(nameSize) + payloadSize;
  if (buffer.size() < total) return incomplete();
  if (buffer.size() > total) return drop();
  bHandled = true;
  pNotifier->setEnabled(false);
  // Taken from here on: the sender must not send it again, whatever becomes
  // of the reply.
  QElapsedTimer clock;
  clock.start();
  writeAll(fd, QByteArray(kReceiptMagic, kReceiptSize), clock, 1000);
  handle(QString::fromUtf8(buffer.constData() + 8, nameSize), buffer.mid(12 + nameSize, payloadSize));
}

void BusConnection::handle(const QString& name, const QByteArray& payload) {
  // The handler may run nested event loops in which this listener goes: keep
  // a copy of it and look whether this connection still exists afterwards.
  const BusHandler handler = pOwner->handler;
  QPointer<BusConnection> self(this);
  int64_t result = 0;
  if (handler) ol::vcl::runGuarded([&] { result = handler(name, payload); });
  if (!self) return;
  QByteArray reply(kReplyMagic, 4);
  const uint64_t v = static_cast<uint64_t>(result);
  for (int i = 0; i < 8; ++i)
    reply.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  QElapsedTimer clock;
  clock.start();
  writeAll(fd, reply, clock, 1000);
  drop();
}

BusListener::BusListener(BusHandler handler) : d(std::make_unique<Impl>()) {
  d->handler = std::move(handler);
  d->pConnections = std::make_unique<QObject>();
  const QByteArray folder = busFolder();
  if (folder.isEmpty()) return;
  static int counter = 0;
  const QByteArray path = folder + '/' + QByteArray::number(static_cast<qlonglong>(::getpid())) + '-' +
                          QByteArray::number(++counter) + ".sock";
  // Bound under a name no sender looks at, and given its own only once it
  // listens: a sender that meets a bound socket not yet listening takes it
  // for one left by an ended process and removes it, which would leave this
  // listener deaf for good.
  const QByteArray binding = path.left(path.size() - 5) + ".new";
  sockaddr_un address{};
  if (!fillAddress(binding, address)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Sockets left by an ended process that had the same id.
  ::unlink(binding.constData());
  ::unlink(path.constData());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::chmod(binding.constData(), 0600) != 0 || ::listen(fd, 16) != 0 ||
      ::rename(binding.constData(), path.constData()) != 0) {
    ::close(fd);
    ::unlink(binding.constData());
    return;
  }
  d->fd = fd;
  d->path = path;
  d->pNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  Impl* impl = d.get();
  QObject::connect(d->pNotifier.get(), &QSocketNotifier::activated, d->pConnections.get(), [impl] { impl->accept(); });
  gLocalListeners.push_back(d.get());
}

BusListener::~BusListener() {
  std::erase(gLocalListeners, d.get());
  d->pNotifier.reset();
  d->pConnections.reset();
  if (d->fd >= 0) {
    ::close(d->fd);
    ::unlink(d->path.constData());
  }
}

bool BusListener::isListening() const { return d->fd >= 0; }
QString BusListener::socketPath() const { return QFile::decodeName(d->path); }

namespace {

enum class Attempt { Delivered, Stale, Absent, TimedOut, QueueFull, NotTaken, Failed };

Attempt sendOnce(const QByteArray& path, const QByteArray& request, int timeoutMs, int64_t* result) {
  for (BusListener::Impl* local : gLocalListeners) {
    if (local->path != path) continue;
    const BusHandler handler = local->handler;
    int64_t r = 0;
    const uint32_t nameSize = getU32(request.constData() + 4);
    const QString name = QString::fromUtf8(request.constData() + 8, nameSize);
    const QByteArray payload = request.mid(12 + nameSize);
    if (handler) ol::vcl::runGuarded([&] { r = handler(name, payload); });
    if (result) *result = r;
    return Attempt::Delivered;
  }

  sockaddr_un address{};
  if (!fillAddress(path, address)) return Attempt::Failed;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Attempt::Failed;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  int rc;
  do
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == ECONNREFUSED) return Attempt::Stale;
    if (errno == ENOENT) return Attempt::Absent;
    if (errno == EAGAIN) return Attempt::QueueFull; // it does not keep up
    return Attempt::Failed;
  }
  if (!peerIsThisUser(fd)) return Attempt::Failed;

  QElapsedTimer clock;
  clock.start();
  // A request not written whole (the listener gave up on it, or the time
  // ran out) is dropped by the listener when this end closes.
  if (!writeAll(fd, request, clock, timeoutMs)) return Attempt::NotTaken;
  // The request lies whole with the listener: from now on it may be taken,
  // and only a connection ended before the receipt says it was not.
  char answer[kReceiptSize + kReplySize];
  int got = 0;
  while (got < int(sizeof(answer))) {
    const ssize_t n = ::read(fd, answer + got, sizeof(answer) - static_cast<size_t>(got));
    if (n > 0) {
      got += static_cast<int>(n);
      if (got >= kReceiptSize && std::memcmp(answer, kReceiptMagic, kReceiptSize) != 0) return Attempt::Failed;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) // the listener closed the connection
      return got < kReceiptSize ? Attempt::NotTaken : Attempt::TimedOut;
    pollfd p{fd, POLLIN, 0};
    const int left = remainingMs(clock, timeoutMs);
    if (left == 0) return Attempt::TimedOut;
    const int ready = ::poll(&p, 1, left);
    if (ready == 0) return Attempt::TimedOut;
    if (ready < 0 && errno != EINTR) return Attempt::Failed;
  }
  const char* reply = answer + kReceiptSize;
  if (std::memcmp(reply, kReplyMagic, 4) != 0) return Attempt::Failed;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(reply[4 + i]);
  if (result) *result = static_cast<int64_t>(v);
  return Attempt::Delivered;
}

// A socket of this user's folder that nobody listens on any more.
bool removeStale(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return ::unlink(path.constData()) == 0;
}

bool buildRequest(const QString& name, const QByteArray& payload, QByteArray& out) {
  const QByteArray n = name.toUtf8();
  if (n.isEmpty() || n.size() > kBusNameMax || payload.size() > kBusPayloadMax) return false;
  out = QByteArray(kRequestMagic, 4);
  putU32(out, static_cast<uint32_t>(n.size()));
  out += n;
  putU32(out, static_cast<uint32_t>(payload.size()));
  out += payload;
  return true;
}

} // namespace

SendStatus send(const QString& socketPath, const QString& name, const QByteArray& payload, int timeoutMs,
                int64_t* result) {
  QByteArray request;
  if (!buildRequest(name, payload, request)) return SendStatus::Failed;
  const QByteArray path = QFile::encodeName(socketPath);
  switch (sendOnce(path, request, timeoutMs, result)) {
  case Attempt::Delivered:
    return SendStatus::Delivered;
  case Attempt::Stale:
    removeStale(path);
    return SendStatus::NoListener;
  case Attempt::Absent:
    return SendStatus::NoListener;
  case Attempt::TimedOut:
    return SendStatus::TimedOut;
  case Attempt::QueueFull:
    return SendStatus::QueueFull;
  case Attempt::NotTaken:
    return SendStatus::NotTaken;
  case Attempt::Failed:
    break;
  }
  return SendStatus::Failed;
}

std::vector<QString> listeners() {
  std::vector<QString> out;
  const QByteArray folder = busFolder();
  if (folder.isEmpty()) return out;
  const QString dir = QFile::decodeName(folder);
  for (const QString& entry : QDir(dir).entryList({QStringLiteral("*.sock")}, QDir::System | QDir::Files, QDir::Name))
    out.push_back(dir + QLatin1Char('/') + entry);
  return out;
}

BroadcastResult broadcast(const QString& name, const QByteArray& payload, int timeoutMs) {
  BroadcastResult out;
  QByteArray request;
  if (!buildRequest(name, payload, request)) return out;
  for (const QString& listener : listeners()) {
    const QByteArray path = QFile::encodeName(listener);
    switch (sendOnce(path, request, timeoutMs, nullptr)) {
    case Attempt::Delivered:
      ++out.delivered;
      break;
    case Attempt::Stale:
      if (removeStale(path)) ++out.staleRemoved;
      break;
    case Attempt::TimedOut:
      ++out.timedOut;
      break;
    case Attempt::QueueFull:
    case Attempt::NotTaken:
      ++out.notTaken;
      break;
    default:
      break;
    }
  }
  return out;
}

// ---------------------------------------------------------------- shared memory

namespace {
// "/<name>.<uid>.<folder>": the user's, and within it the per-user folder's
// (so that instances with another runtime folder, such as tests, never meet);
// empty when the folder cannot be used.
QByteArray shmName(const QString& name) {
  const QString folder = userFolder();
  struct stat st {};
  if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0) return {};
  return '/' + name.toUtf8() + '.' + QByteArray::number(static_cast<qulonglong>(::geteuid())) + '.' +
         QByteArray::number(static_cast<qulonglong>(st.st_ino), 16);
}

char* mapWhole(int fd, size_t size) {
  if (size == 0) return nullptr;
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return view == MAP_FAILED ? nullptr : static_cast<char*>(view);
}
} // namespace

std::unique_ptr<SharedMemory> SharedMemory::create(const QString& name, size_t size) {
  if (!isPlainName(name)) return nullptr;
  const QByteArray posix = shmName(name);
  if (posix.isEmpty()) return nullptr;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = ::shm_open(posix.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) break;
    // A block of that name exists: replace it only when it is this user's.
    const int old = ::shm_open(posix.constData(), O_RDONLY, 0);
    if (old < 0) continue;
    struct stat st {};
    const bool ours = ::fstat(old, &st) == 0 && st.st_uid == ::geteuid();
    ::close(old);
    if (!ours) return nullptr;
    ::shm_unlink(posix.constData());
  }
  if (fd < 0) return nullptr;
  char* view = nullptr;
  const bool ok = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                  (size == 0 || (view = mapWhole(fd, size)) != nullptr);
  ::close(fd);
  if (!ok) {
    ::shm_unlink(posix.constData());
    return nullptr;
  }
  return std::unique_ptr<SharedMemory>(new SharedMemory(view, size, posix));
}

std::unique_ptr<SharedMemory> SharedMemory::open(const QString& name) {
  const QByteArray posix = isPlainName(name) ? shmName(name) : QByteArray();
  if (posix.isEmpty()) return nullptr;
  const int fd = ::shm_open(posix.constData(), O_RDWR, 0);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
      st.st_size < 0) {
    ::close(fd);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  char* view = mapWhole(fd, size);
  ::close(fd);
  if (size != 0 && !view) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(view, size, {}));
}

SharedMemory::~SharedMemory() {
  if (pData) ::munmap(pData, nSize);
  if (!strOwnedName.isEmpty()) ::shm_unlink(strOwnedName.constData());
}

} // namespace ol::ipc
