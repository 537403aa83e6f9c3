// The per-user folder, the named lock, the message bus and shared memory,
// against other real processes: util-linux's flock holds a lock, and a
// Python peer written from the wire format alone listens and sends.
#include "platform/win32/Ipc.h"
#include "tests/support/PyServer.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ol::ipc;
using namespace ol::test;

namespace {

// A fresh $XDG_RUNTIME_DIR for one test.
class Ipc : public ::testing::Test {
protected:
  // Paths in these tests hang off XDG_RUNTIME_DIR, so it has to point at the temporary folder
  // before the test body makes its first call. The value found is kept for TearDown().
  void SetUp() override {
    old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  }
  // Runs after a failed ASSERT too, and after the tests that unset or redirect the variable
  // themselves, so a later test does not inherit their setting.
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", old); }

  // Spells the expected path out without asking userFolder(), so that comparing the two proves
  // something. It creates nothing on disk.
  QString folder() const { return runtime.path() + QStringLiteral("/ordelune"); }
  QString busPath(const QString& name) const { return folder() + QStringLiteral("/bus/") + name; }
  // The bus folder as a listener of ours would make it, for a peer to bind in.
  void makeBusFolder() {
    // Called for its effect: userFolder() makes the folder with its private mode. If mkpath()
    // below came first, it would make the parent with whatever the umask allows, and the folder
    // could then be refused. A failing ASSERT here leaves only this helper, not the test that
    // called it.
    ASSERT_FALSE(userFolder().isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/bus")));
    // mkpath() leaves the permissions to the umask, so they are narrowed to the owner afterwards.
    QFile::setPermissions(folder() + QStringLiteral("/bus"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // gtest builds a new fixture object for each test, so each gets an empty folder, which is
  // deleted with its contents when the fixture goes.
  QTemporaryDir runtime;
  QByteArray old;
};

// The Python peer, run while this process keeps handling events.
class Peer {
public:
  // Returns without waiting for the script to be ready. A test that needs the peer's socket first
  // waits for its READY line.
  explicit Peer(const QStringList& args) {
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{PyServer::serversDir() + QStringLiteral("/bus_peer.py"), QStringLiteral("--time-limit"),
                              QStringLiteral("30")} +
                      args);
  }
  ~Peer() {
    // The wait after the kill lets the process end before the QProcess member is destroyed, which
    // would otherwise happen while it still runs.
    process.kill();
    process.waitForFinished(3000);
  }
  // Waits (handling events) for a line that starts with `prefix`.
  QString line(const QString& prefix, int timeoutMs = 10000) {
    // Stays empty when the time runs out or the peer ends without such a line, so callers test for
    // an empty string.
    QString found;
    waitUntil(
        [&] {
          // The text read is added to `out` and never taken away: a line that arrived together
          // with an earlier one is still found by a later call. The first match in the order of
          // output wins.
          out += QString::fromUtf8(process.readAllStandardOutput());
          for (const QString& l : out.split(QLatin1Char('\n')))
            if (l.startsWith(prefix)) {
              found = l;
              return true;
            }
          // Ends the wait early once the peer is gone and nothing is left to read. True here means
          // only "stop waiting"; `found` tells whether the line came.
          return process.state() == QProcess::NotRunning && !process.bytesAvailable();
        },
        timeoutMs);
    return found;
  }
  bool finished(int timeoutMs = 10000) {
    // start() moves the state away from NotRunning at once, so a peer just launched does not count
    // as finished, while one that could not be started does.
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
  }
  QProcess process;
  QString out;
};

} // namespace

// ---------------------------------------------------------------- folder

TEST_F(Ipc, TheFolderIsMadeForThisUserAloneAndFallsBackToTmpWithoutARuntimeFolder) {
  EXPECT_EQ(userFolder(), folder());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
  // st_mode holds the file type as well, 040700 for a private folder; the mask leaves 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  qunsetenv("XDG_RUNTIME_DIR");
  // The effective user id in the name keeps users who share /tmp from meeting in one folder.
  EXPECT_EQ(userFolder(), QStringLiteral("/tmp/ordelune-%1").arg(::geteuid()));
}

// Lock, listener and broadcast all depend on the folder, so once userFolder() refuses it, each
// must report failure in its own way instead of working in a folder others can reach.
TEST_F(Ipc, AFolderOthersMayEnterOrThatIsALinkIsRefusedAndNothingWorks) {
  QString why;
  ASSERT_FALSE(userFolder().isEmpty());
  // This gives mode 0705: all rights for the owner, none for the group, read and enter for others.
  QFile::setPermissions(folder(),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
  EXPECT_TRUE(userFolder(&why).isEmpty());
  EXPECT_TRUE(why.contains(QStringLiteral("others"))) << why.toStdString();
  // Starts at the opposite of the expected value, so Failed below proves that acquire() wrote it.
  NamedLock::Outcome outcome = NamedLock::Acquired;
  EXPECT_EQ(NamedLock::acquire(QStringLiteral("L"), &outcome), nullptr);
  EXPECT_EQ(outcome, NamedLock::Failed);
  BusListener listener([](const QString&, const QByteArray&) { return int64_t{1}; });
  EXPECT_FALSE(listener.isListening());
  EXPECT_EQ(broadcast(QStringLiteral("M")).delivered, 0);

  // A link to a private folder is not the folder.
  QTemporaryDir elsewhere;
  // rmdir() removes only an empty folder, so this also shows that the refused calls above left no
  // lock file and no bus folder behind.
  ASSERT_TRUE(QDir().rmdir(folder()));
  // A QTemporaryDir is private to its owner, so the target itself would pass; only the link can be
  // the reason for the refusal.
  ASSERT_TRUE(QFile::link(elsewhere.path(), folder()));
  EXPECT_TRUE(userFolder(&why).isEmpty());
}

// Root can enter the folder whoever owns it, so the refusal has to come from comparing the owner
// and not from a failed access.
TEST_F(Ipc, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  ASSERT_FALSE(userFolder().isEmpty());
  ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 65534, 65534), 0);
  QString why;
  EXPECT_TRUE(userFolder(&why).isEmpty());
  EXPECT_TRUE(why.contains(QStringLiteral("another user"))) << why.toStdString();
}

// ---------------------------------------------------------------- named lock

TEST_F(Ipc, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
  NamedLock::Outcome outcome = NamedLock::Failed;
  auto first = NamedLock::acquire(QStringLiteral("Started"), &outcome);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(outcome, NamedLock::Acquired);
  // The holder is this same process, and the second attempt still fails: the lock belongs to the
  // object that acquired it, not to the process. HeldElsewhere therefore does not imply another
  // process.
  EXPECT_EQ(NamedLock::acquire(QStringLiteral("Started"), &outcome), nullptr);
  EXPECT_EQ(outcome, NamedLock::HeldElsewhere);
  first.reset();
  // The lock returned here is a temporary and is released at the end of the statement.
  EXPECT_NE(NamedLock::acquire(QStringLiteral("Started"), &outcome), nullptr);

  // A name with a path in it would put the lock file outside the folder. The outcome is Failed,
  // not HeldElsewhere, so a caller can tell a bad name from a running holder.
  EXPECT_EQ(NamedLock::acquire(QStringLiteral("../x"), &outcome), nullptr);
  EXPECT_EQ(outcome, NamedLock::Failed);
}

TEST_F(Ipc, ALockHeldByAnotherProcessIsFreedWhenThatProcessEnds) {
  ASSERT_FALSE(userFolder().isEmpty());
  QProcess holder;
  // flock takes the lock on the file and keeps it while its command runs; cat runs until its input
  // closes, which lets the test choose the moment of release.
  holder.start(QStringLiteral("flock"), {folder() + QStringLiteral("/Started.lock"), QStringLiteral("cat")});
  ASSERT_TRUE(holder.waitForStarted());
  NamedLock::Outcome outcome = NamedLock::Acquired;
  // waitForStarted() says only that the process exists, not that it has the lock, hence the
  // polling. If a round gets the lock first, it drops it when the lambda returns, and flock, which
  // waits by default, can take it then.
  EXPECT_TRUE(waitUntil(
      [&] {
        auto lock = NamedLock::acquire(QStringLiteral("Started"), &outcome);
        return !lock && outcome == NamedLock::HeldElsewhere;
      },
      10000));
  // End of input stops cat, and flock ends with it. The lock file stays on disk, so the acquire
  // below shows that the lock itself counts and not the file's presence.
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(10000));
  EXPECT_NE(NamedLock::acquire(QStringLiteral("Started"), &outcome), nullptr);
}

// ---------------------------------------------------------------- bus

TEST_F(Ipc, AListenerOfThisProcessIsCalledDirectlyWithNameAndPayload) {
  // No event loop is run between sending and checking, so the handler must have finished by the
  // time broadcast() and send() return.
  QStringList got;
  BusListener listener([&](const QString& name, const QByteArray& payload) {
    got << name + QLatin1Char('=') + QString::fromUtf8(payload);
    return int64_t{42};
  });
  ASSERT_TRUE(listener.isListening());
  EXPECT_TRUE(QFileInfo(listener.socketPath()).path().endsWith(QStringLiteral("/ordelune/bus")));

  // The bytes c3 a4 are the UTF-8 form of U+00E4: the payload travels as raw bytes and only the
  // handler turns it into text.
  const BroadcastResult r = broadcast(QStringLiteral("Hello"), QByteArrayLiteral("p\xc3\xa4th"));
  EXPECT_EQ(r.delivered, 1);
  int64_t result = 0;
  EXPECT_EQ(send(listener.socketPath(), QStringLiteral("Again"), {}, 1000, &result), SendStatus::Delivered);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(got, (QStringList{QStringLiteral("Hello=p\u00e4th"), QStringLiteral("Again=")}));
}

TEST_F(Ipc, AnotherProcessReceivesABroadcastAndItsAcknowledgementComesBack) {
  makeBusFolder();
  // The peer is known to broadcast() by nothing but its socket in the bus folder, so a delivery
  // shows that listeners are found by looking there.
  Peer peer({QStringLiteral("listen"), busPath(QStringLiteral("peer.sock")), QStringLiteral("reply")});
  // Until READY is printed the socket may be missing or not yet listening, and the broadcast would
  // miss it.
  ASSERT_FALSE(peer.line(QStringLiteral("READY")).isEmpty());

  const BroadcastResult r = broadcast(QStringLiteral("Ol_TEST"), QByteArrayLiteral("12345"), 5000);
  EXPECT_EQ(r.delivered, 1);
  EXPECT_EQ(peer.line(QStringLiteral("GOT")), QStringLiteral("GOT Ol_TEST 12345"));
  int64_t result = 0;
  EXPECT_EQ(send(busPath(QStringLiteral("peer.sock")), QStringLiteral("N"), QByteArrayLiteral("abc"), 5000, &result),
            SendStatus::Delivered);
  EXPECT_EQ(result, 3);
}

TEST_F(Ipc, OurListenerAnswersAnotherProcessAfterItsHandlerRan) {
  QString got;
  BusListener listener([&](const QString& name, const QByteArray& payload) {
    got = name + QLatin1Char(' ') + QString::fromUtf8(payload);
    return int64_t{-7};
  });
  // The listener needs this process to handle events; that happens inside line(), which waits for
  // the RESULT. The negative result checks that the sign survives the reply, the space in the path
  // that the payload is not split.
  Peer peer({QStringLiteral("send"), listener.socketPath(), QStringLiteral("Ol2_APPLICATION_RESTORE"),
             QStringLiteral("/tmp/a b.png")});
  EXPECT_EQ(peer.line(QStringLiteral("RESULT")), QStringLiteral("RESULT -7"));
  EXPECT_EQ(got, QStringLiteral("Ol2_APPLICATION_RESTORE /tmp/a b.png"));
}

TEST_F(Ipc, AMalformedRequestIsDroppedUnansweredAndTheListenerGoesOn) {
  int calls = 0;
  BusListener listener([&](const QString&, const QByteArray&) { return int64_t{++calls}; });
  // A request is a four-byte magic, the name's length, the name, the payload's length and the
  // payload, with lengths as four little-endian bytes. So 01010000 is 0x101 = 257, and 01001000 is
  // 0x100001 = 1048577, one byte above 1 MiB. Neither is followed by that much data: the listener
  // has to refuse on the length alone.
  const QStringList bad = {
      QStringLiteral("58585858") + QStringLiteral("01000000"),                        // wrong magic
      QStringLiteral("4f4c4231") + QStringLiteral("00000000"),                        // empty name
      QStringLiteral("4f4c4231") + QStringLiteral("01010000") + QStringLiteral("41"), // name of 257 bytes
      QStringLiteral("4f4c4231") + QStringLiteral("01000000") + QStringLiteral("41") +
          QStringLiteral("01001000"), // payload above 1 MiB
  };
  for (const QString& hex : bad) {
    Peer peer({QStringLiteral("raw"), listener.socketPath(), hex});
    EXPECT_EQ(peer.line(QStringLiteral("REPLY")), QStringLiteral("REPLY ")) << hex.toStdString();
  }
  EXPECT_EQ(calls, 0);
  // The handler returns its running count, so RESULT 1 also proves that none of the bad requests
  // reached it.
  Peer good({QStringLiteral("send"), listener.socketPath(), QStringLiteral("N"), QStringLiteral("x")});
  EXPECT_EQ(good.line(QStringLiteral("RESULT")), QStringLiteral("RESULT 1"));
}

TEST_F(Ipc, ASocketOfAnEndedProcessIsRemovedAndAHungListenerOnlyTimesOut) {
  makeBusFolder();
  Peer stale({QStringLiteral("listen"), busPath(QStringLiteral("1-stale.sock")), QStringLiteral("stale")});
  // The peer must have ended before the broadcast, leaving its socket file without a listener; the
  // next line makes sure that the file is really there.
  ASSERT_TRUE(stale.finished());
  ASSERT_TRUE(QFileInfo::exists(busPath(QStringLiteral("1-stale.sock"))));
  Peer hung({QStringLiteral("listen"), busPath(QStringLiteral("2-hung.sock")), QStringLiteral("hang")});
  ASSERT_FALSE(hung.line(QStringLiteral("READY")).isEmpty());
  int calls = 0;
  BusListener listener([&](const QString&, const QByteArray&) { return int64_t{++calls}; });

  // The 300 ms are what the hung peer costs. The three sockets must each land in a different
  // count: ours delivered, the stale one removed, the hung one timed out, and neither bad one
  // keeps the message from ours.
  const BroadcastResult r = broadcast(QStringLiteral("M"), {}, 300);
  EXPECT_EQ(r.delivered, 1);
  EXPECT_EQ(r.staleRemoved, 1);
  EXPECT_EQ(r.timedOut, 1);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(QFileInfo::exists(busPath(QStringLiteral("1-stale.sock"))));
  // Running out of time does not cost a listener its name: it may only be busy, and without its
  // socket later messages could not find it.
  EXPECT_TRUE(QFileInfo::exists(busPath(QStringLiteral("2-hung.sock"))));
  EXPECT_EQ(send(busPath(QStringLiteral("gone.sock")), QStringLiteral("M"), {}, 300), SendStatus::NoListener);
}

// A sender that stopped waiting (the listener was busy) has hung up: its
// request, whole, is still handled; one cut short is not.
TEST_F(Ipc, AWholeRequestWhoseSenderHungUpIsHandledACutOneIsNot) {
  QStringList got;
  BusListener listener([&](const QString& name, const QByteArray& payload) {
    got << name + QLatin1Char(' ') + QString::fromUtf8(payload);
    return int64_t{1};
  });
  // Sixteen bytes: magic 4, name length 4, name 1, payload length 4, payload 3. The second case
  // lacks the last payload byte, and the third, of 6 bytes, breaks off inside the name's length.
  const QByteArray whole = QByteArray::fromHex("4f4c4231" "01000000" "54" "03000000") + "abc";
  const struct {
    QByteArray bytes;
    const char* handled;
  } cases[] = {{whole, "T abc"}, {whole.left(whole.size() - 1), ""}, {whole.left(6), ""}};
  for (const auto& c : cases) {
    got.clear();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(listener.socketPath());
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // The kernel queues the connection, so connecting, writing and closing all succeed before the
    // listener has handled any event. It first meets the request when the sender is already gone.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::write(fd, c.bytes.constData(), size_t(c.bytes.size())), c.bytes.size());
    ::close(fd);
    // The result is left unused on purpose: for the cut requests nothing should arrive and the
    // full 1.5 seconds pass, and the comparison below decides.
    waitUntil([&] { return !got.isEmpty(); }, 1500);
    EXPECT_EQ(got.join(QLatin1Char('|')), QString::fromLatin1(c.handled)) << c.bytes.toHex().constData();
  }
}

// What a sender learns of its message decides whether it may send it
// again: a listener whose queue of connections is full got nothing, one that
// hung up before its receipt took nothing; one that gave its receipt took
// it, and one that holds the whole request unread may take it yet, so
// neither gets it twice.
TEST_F(Ipc, OnlyAMessageNothingOfWhichWasTakenMayBeSentAgain) {
  makeBusFolder();
  // The sender waits `waitMs` (an answer that comes ends the wait sooner).
  struct Case {
    // Serves both as the peer's mode and as the name of its socket. `peerSays` is null where no
    // line from the peer is expected.
    const char* peer;
    SendStatus status;
    const char* peerSays;
    int waitMs;
  };
  // The dropped message should be answered by the hang-up, so its bound is long and only guards
  // against a stall. The other two have to sit out their whole wait, so theirs is short.
  const Case cases[] = {
      {"drop", SendStatus::NotTaken, "DROPPED M", 10000},
      {"receipt", SendStatus::TimedOut, "GOT M x", 500},
      {"hang", SendStatus::TimedOut, nullptr, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer);
    const QString path = busPath(QString::fromLatin1(c.peer) + QStringLiteral(".sock"));
    Peer peer({QStringLiteral("listen"), path, QString::fromLatin1(c.peer)});
    ASSERT_FALSE(peer.line(QStringLiteral("READY")).isEmpty());
    EXPECT_EQ(send(path, QStringLiteral("M"), QByteArrayLiteral("x"), c.waitMs), c.status);
    if (c.peerSays) {
      EXPECT_EQ(peer.line(QString::fromLatin1(c.peerSays)), QString::fromLatin1(c.peerSays));
    }
    // The same message once more by the other way: broadcast() must sort the peer into the count
    // that matches the status send() gave.
    const BroadcastResult r = broadcast(QStringLiteral("M"), QByteArrayLiteral("x"), c.waitMs);
    EXPECT_EQ(r.notTaken, c.status == SendStatus::NotTaken ? 1 : 0);
    EXPECT_EQ(r.timedOut, c.status == SendStatus::TimedOut ? 1 : 0);
    // A killed peer leaves its socket file behind. Both go before the next round, so that the
    // counts of a broadcast concern one listener only.
    peer.process.kill();
    peer.process.waitForFinished(3000);
    QFile::remove(path);
  }

  // A listener that takes no connection (busy): its queue, one long, is
  // full once one start waits in it.
  const QString busy = busPath(QStringLiteral("busy.sock"));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(busy);
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // On Linux a backlog of 0 still lets one connection wait. Nothing here calls accept(), so the
  // one made below fills the queue for the rest of the test.
  ASSERT_EQ(::listen(fd, 0), 0);
  const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_EQ(send(busy, QStringLiteral("M"), {}, 10000), SendStatus::QueueFull);
  // A broadcast has no count of its own for a full queue; it goes under notTaken, with the
  // listeners that hung up before a receipt.
  EXPECT_EQ(broadcast(QStringLiteral("M"), {}, 10000).notTaken, 1);
  ::close(waiting);
  ::close(fd);
}

// A notice is seen by other processes while its holder lives, not by its
// own, and one left by an ended process is removed by the next reader.
TEST_F(Ipc, ANoticeIsSeenWhileItsHolderLivesAndGoesWithIt) {
  auto own = Notice::post(QStringLiteral("starting"), 5);
  ASSERT_TRUE(own);
  EXPECT_TRUE(heldNotices(QStringLiteral("starting")).empty());
  const QString dir = folder() + QStringLiteral("/starting/");
  // Another process's, held while it sleeps, and one nobody holds.
  ASSERT_TRUE(writeFile(dir + QStringLiteral("7-99999.lock"), {}));
  // No process locks this file, which makes it look like the notice of a process that has ended.
  ASSERT_TRUE(writeFile(dir + QStringLiteral("3-99998.lock"), {}));
  QProcess holder;
  holder.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import fcntl, sys, time\nf = open(sys.argv[1])\nfcntl.flock(f, fcntl.LOCK_EX)\n"
                               "time.sleep(30)\n"),
                dir + QStringLiteral("7-99999.lock")});
  ASSERT_TRUE(holder.waitForStarted());
  // The lock is probed directly because heldNotices() removes files nobody holds: asked before
  // Python has its lock, it would delete the very notice under test. The shared, non-blocking
  // attempt is refused while the exclusive lock is held, and closing the descriptor drops it if it
  // was granted.
  ASSERT_TRUE(waitUntil(
      [&] {
        const int fd = ::open(QFile::encodeName(dir + QStringLiteral("7-99999.lock")).constData(), O_RDONLY);
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
        ::close(fd);
        return held;
      },
      5000));
  // Both values come from the file name: 7-99999.lock gives 7 and 99999.
  EXPECT_EQ(heldNotices(QStringLiteral("starting")), (std::vector<HeldNotice>{{7, 99999}}));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("3-99998.lock")));
  holder.kill();
  holder.waitForFinished();
  // The kernel drops a killed process's lock, so this read finds the file unheld and removes it.
  // That is why only the test's own notice is left for the reset below.
  EXPECT_TRUE(heldNotices(QStringLiteral("starting")).empty());
  own.reset();
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

TEST_F(Ipc, NamesAndPayloadsOutsideTheLimitsAreNotSent) {
  int calls = 0;
  BusListener listener([&](const QString&, const QByteArray&) { return int64_t{++calls}; });
  EXPECT_EQ(send(listener.socketPath(), QString(), {}, 300), SendStatus::Failed);
  // One character and one byte over the limits, the smallest sizes that must be refused. The
  // listener lives in this process, so the limits have to hold on the direct way too.
  EXPECT_EQ(send(listener.socketPath(), QString(kBusNameMax + 1, QLatin1Char('n')), {}, 300), SendStatus::Failed);
  EXPECT_EQ(send(listener.socketPath(), QStringLiteral("n"), QByteArray(kBusPayloadMax + 1, 'x'), 300),
            SendStatus::Failed);
  EXPECT_EQ(broadcast(QString()).delivered, 0);
  EXPECT_EQ(calls, 0);
}

// A second instance starting at the same moment broadcasts while the first
// is still setting up its listener; a socket found not yet listening is
// taken for one left by an ended process and removed. The listener's name
// must therefore appear only once it listens, or the first instance would
// go deaf for good.
TEST_F(Ipc, ASocketIsNeverSeenBeforeItListensSoABroadcastAtTheSameMomentLeavesItBe) {
  // Made before the fork, so that both processes find the folder in place and do not race to
  // create it.
  makeBusFolder();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit(), so it runs neither the remaining tests nor the destructor of
  // its copy of the fixture, which would delete the runtime folder under the parent.
  if (child == 0) {
    // Another start, broadcasting without pause and waiting for nobody.
    QElapsedTimer clock;
    clock.start();
    // Half a second longer than the parent's loop, so broadcasts go on for as long as listeners
    // are being made.
    while (clock.elapsed() < 3000)
      broadcast(QStringLiteral("M"), {}, 0);
    ::_exit(0);
  }
  int lost = 0;
  QElapsedTimer clock;
  clock.start();
  // Each round makes a new listener and so passes through the critical moment again. The loop
  // stops at the first loss, after 20000 rounds or after 2.5 seconds, whichever comes first.
  for (int i = 0; i < 20000 && clock.elapsed() < 2500 && lost == 0; ++i) {
    BusListener listener([](const QString&, const QByteArray&) { return int64_t{0}; });
    ASSERT_TRUE(listener.isListening());
    if (!QFileInfo::exists(listener.socketPath())) ++lost;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(lost, 0) << "a listening socket lost its name to a broadcast";
}

TEST_F(Ipc, TheListenerRemovesItsSocketWhenItGoes) {
  QString path;
  {
    BusListener listener([](const QString&, const QByteArray&) { return int64_t{0}; });
    path = listener.socketPath();
    EXPECT_TRUE(QFileInfo::exists(path));
  }
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(broadcast(QStringLiteral("M")).delivered, 0);
}

// ---------------------------------------------------------------- shared memory

TEST_F(Ipc, ABlockIsExactlyAsLargeAsAskedZeroFilledAndGoesWithItsCreator) {
  // 13 bytes are far from a whole page, so a size rounded up to the mapping's would show.
  auto block = SharedMemory::create(QStringLiteral("Ol_TEST_MEM"), 13);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->size(), 13u);
  EXPECT_EQ(QByteArray(block->data(), 13), QByteArray(13, '\0'));
  std::memcpy(block->data(), "hello", 5);
  {
    auto reader = SharedMemory::open(QStringLiteral("Ol_TEST_MEM"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->size(), 13u);
    EXPECT_EQ(QByteArray(reader->data(), 5), QByteArrayLiteral("hello"));
  }
  // A reader that goes leaves the block to its creator.
  EXPECT_NE(SharedMemory::open(QStringLiteral("Ol_TEST_MEM")), nullptr);
  block.reset();
  EXPECT_EQ(SharedMemory::open(QStringLiteral("Ol_TEST_MEM")), nullptr);
  EXPECT_EQ(SharedMemory::open(QStringLiteral("a/b")), nullptr);

  // Instances with another runtime folder have blocks of their own.
  block = SharedMemory::create(QStringLiteral("Ol_TEST_MEM"), 1);
  QTemporaryDir other;
  // Only the environment changes while the block still exists, and the same name no longer leads
  // to it. Switching back finds it again, which rules out that it had simply gone.
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other.path()));
  EXPECT_EQ(SharedMemory::open(QStringLiteral("Ol_TEST_MEM")), nullptr);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  EXPECT_NE(SharedMemory::open(QStringLiteral("Ol_TEST_MEM")), nullptr);
}

namespace {
// The system's name of one of our blocks.
QByteArray posixName(const char* name) {
  // userFolder() makes the folder if need be, so the stat has something to look at. The name has
  // to follow the one SharedMemory builds, or the tests below would plant blocks it never looks
  // for.
  struct stat st {};
  ::stat(QFile::encodeName(userFolder()).constData(), &st);
  // For user 1000 and a folder with inode 255, Ol_TEST_LEFT becomes /Ol_TEST_LEFT.1000.ff. The
  // inode is what separates instances with different runtime folders.
  return "/" + QByteArray(name) + "." + QByteArray::number(::geteuid()) + "." +
         QByteArray::number(static_cast<qulonglong>(st.st_ino), 16);
}
} // namespace

TEST_F(Ipc, ABlockThisUserLeftBehindIsReplacedAndOneOpenToOthersIsNotRead) {
  const QByteArray posix = posixName("Ol_TEST_LEFT");
  // The umask may take bits off the mode given here; the fchmod() below makes sure that others
  // really can read the block.
  const int fd = ::shm_open(posix.constData(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0644);
  ASSERT_EQ(::ftruncate(fd, 100), 0);
  ::close(fd);
  EXPECT_EQ(SharedMemory::open(QStringLiteral("Ol_TEST_LEFT")), nullptr);

  // The old block has 100 bytes and the new one 4, so the reader's size below tells whether the
  // block was replaced or merely reused.
  auto block = SharedMemory::create(QStringLiteral("Ol_TEST_LEFT"), 4);
  ASSERT_NE(block, nullptr);
  auto reader = SharedMemory::open(QStringLiteral("Ol_TEST_LEFT"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->size(), 4u);
}

// Run as root, where the system itself would allow reading and removing the block: both refusals
// must come from a check of the owner.
TEST_F(Ipc, ABlockOfAnotherUserIsNeitherReplacedNorRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a block away";
  const QByteArray posix = posixName("Ol_TEST_FOREIGN");
  const int fd = ::shm_open(posix.constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 8), 0);
  ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
  ::close(fd);
  EXPECT_EQ(SharedMemory::open(QStringLiteral("Ol_TEST_FOREIGN")), nullptr);
  EXPECT_EQ(SharedMemory::create(QStringLiteral("Ol_TEST_FOREIGN"), 8), nullptr);
  struct stat st {};
  // Linux shows POSIX shared memory as files in /dev/shm, so a look there proves that create() did
  // not unlink the block before it gave up.
  EXPECT_EQ(::stat(("/dev/shm" + posix).constData(), &st), 0) << "the foreign block stays";
  ::shm_unlink(posix.constData());
}
