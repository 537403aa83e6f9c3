// What the program's processes of one user share: a named lock that one
// process holds at a time (a named mutex), a message bus on which a
// broadcast reaches every listening process and waits for each one's
// acknowledgement (a registered window message sent to all top-level
// windows), and named shared memory.
//
// Everything lives in one folder per user: $XDG_RUNTIME_DIR/ordelune, or
// /tmp/ordelune-<uid> where $XDG_RUNTIME_DIR is unset (root without a
// desktop session). The folder is made with mode 0700. A folder that is not
// a real folder of this user, or that others may enter, is refused, and then
// nothing here works (no lock is taken, no listener listens, a broadcast
// reaches nobody) rather than trust what another user may have put there.
// Shared memory names carry the user id and are checked the same way.
//
// The bus. Every listener has a stream socket <folder>/bus/<pid>-<n>.sock.
// A sender connects, writes one request and waits for a receipt and a reply:
//   request  "OLB1", u32 name size, name (UTF-8, 1 to 256 bytes),
//            u32 payload size, payload (at most 1 MiB)
//   receipt  "OLR1"
//   reply    "OLA1", i64 result
// Numbers are little-endian. Each side checks that the other runs as the
// same user (SO_PEERCRED) and drops the connection otherwise. A listener
// answers every message, including names its handler does not know (the
// result is then what the handler returns for them, usually 0), so a
// broadcast always learns who is there. The receipt goes out as soon as the
// request is whole, before the handler runs; the reply when the handler has
// returned: the sender knows the message was handled, not only received.
// A listener drops a request that has not arrived whole in time; a
// connection that ends before its receipt therefore carried nothing that was
// taken, and the message may be sent again. One that got its receipt, or
// whose whole request still lies unread with a busy listener, is never sent
// again: the listener has taken it or will.
// A socket nobody listens on any more (its process ended) is removed by the
// first sender that finds it so.
//
// All of it runs on the thread that owns the listeners (the user-interface
// thread); a listener needs that thread's event loop.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ol::ipc {

// The per-user folder, made when missing; empty when it cannot be used, with
// the reason in `error`.
QString userFolder(QString* error = nullptr);

// ---------------------------------------------------------------- named lock

// An exclusive lock on <folder>/<name>.lock (flock), held until the object
// goes or the process ends; the kernel releases it when a process dies, so a
// crashed holder never leaves it taken. Taking it is atomic: of two
// processes that try at once, exactly one gets it.
class NamedLock {
public:
  enum Outcome { Acquired, HeldElsewhere, Failed };

  // The lock, or null with `outcome` telling whether another process holds
  // it or it could not be tried (no usable folder). A second attempt in the
  // same process counts as another holder.
  static std::unique_ptr<NamedLock> acquire(const QString& name, Outcome* outcome = nullptr);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

private:
  explicit NamedLock(int fd) : fd(fd) {}
  int fd;
};

// ---------------------------------------------------------------- notices

// A notice that this process is on its way to something others wait for
// (a start on its way to the running instance): <folder>/<group>/<key>-<pid>.lock,
// held with flock while the object lives and removed when it goes. A process
// that ends leaves its notice unheld, and the next reader removes it.
class Notice {
public:
  // Null when the folder cannot be used.
  static std::unique_ptr<Notice> post(const QString& group, uint64_t key);
  ~Notice();
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;

private:
  Notice(int fd, QByteArray path) : fd(fd), path(std::move(path)) {}
  int fd;
  QByteArray path;
};

// A notice another process holds: its key and the holder's process id.
struct HeldNotice {
  uint64_t key = 0;
  int64_t pid = 0;
  bool operator==(const HeldNotice&) const = default;
};
// The notices of `group` that other processes hold now.
std::vector<HeldNotice> heldNotices(const QString& group);

// ---------------------------------------------------------------- message bus

// Handles one message; what it returns goes back to the sender. It may run
// nested event loops; other messages can then arrive meanwhile.
using BusHandler = std::function<int64_t(const QString& name, const QByteArray& payload)>;

// A listener of the bus for its lifetime.
class BusListener {
public:
  explicit BusListener(BusHandler handler);
  // Stops listening and removes the socket.
  ~BusListener();
  BusListener(const BusListener&) = delete;
  BusListener& operator=(const BusListener&) = delete;

  bool isListening() const;
  // The listener's address for send(); empty when it does not listen.
  QString socketPath() const;

  struct Impl;

private:
  std::unique_ptr<Impl> d;
};

constexpr int kBusNameMax = 256;
constexpr int kBusPayloadMax = 1 << 20;
// How long a sender waits for one listener by default: long enough for a
// listener that is busy for a moment, short enough that a hung one only
// delays the sender.
constexpr int kBusReplyTimeoutMs = 10000;

enum class SendStatus {
  Delivered,  // handled; the handler's result came back
  NoListener, // nobody listens there (a stale socket is removed)
  TimedOut,   // taken, or lying whole with a listener that is busy or hung: no reply in time
  QueueFull,  // the listener's queue of connections is full: nothing was sent
  NotTaken,   // the listener dropped the request before it arrived whole: nothing was taken
  Failed      // anything else: a bad name or payload, a foreign peer
};

// Sends one message to the listener at `socketPath` and waits at most
// `timeoutMs` for its reply. A listener of this process is called directly.
SendStatus send(const QString& socketPath, const QString& name, const QByteArray& payload, int timeoutMs,
                int64_t* result = nullptr);

struct BroadcastResult {
  int delivered = 0;    // listeners that handled the message
  int timedOut = 0;     // listeners that took it, or may yet, but did not answer in time
  int notTaken = 0;     // listeners that did not take it (QueueFull, NotTaken): it may go to them again
  int staleRemoved = 0; // sockets of ended processes, removed
};

// The addresses of this user's listeners, in the order of their socket
// names (the order a broadcast reaches them).
std::vector<QString> listeners();

// Sends the message to every listener of this user, one after the other in
// the order of their socket names, each waited for at most `timeoutMs`.
// Listeners of this process are called directly.
BroadcastResult broadcast(const QString& name, const QByteArray& payload = {}, int timeoutMs = kBusReplyTimeoutMs);

// ---------------------------------------------------------------- shared memory

// A named block of memory shared between processes of this user (POSIX
// shared memory "/<name>.<uid>.<id of the per-user folder>", mode 0600). The
// name exists from create() until the creating object goes; every object
// unmaps its view when it goes.
class SharedMemory {
public:
  // A new block of exactly `size` bytes, zero-filled. A block of that name
  // that this user left behind is replaced; null when the name belongs to
  // another user or the block cannot be made.
  static std::unique_ptr<SharedMemory> create(const QString& name, size_t size);
  // The block of that name; null when there is none, or when it is not a
  // private block of this user (then it is not touched).
  static std::unique_ptr<SharedMemory> open(const QString& name);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // The view; null for an empty block.
  char* data() const { return pData; }
  // The block's size in bytes, as the system reports it (never read past it).
  size_t size() const { return nSize; }

private:
  SharedMemory(char* data, size_t size, QByteArray ownedName)
      : pData(data), nSize(size), strOwnedName(std::move(ownedName)) {}
  char* pData;
  size_t nSize;
  QByteArray strOwnedName; // set for the creator: the name it removes
};

} // namespace ol::ipc
