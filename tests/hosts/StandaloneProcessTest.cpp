// The standalone program as users start it: real "ordlune" processes meeting
// on the per-user lock, bus and shared memory. The test takes part in the
// bus itself to see what a second start hands over.
#include "app/uMainToolbar.h"
#include "platform/win32/Ipc.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ol::test;

namespace {

constexpr int kStartMs = 30000;
// Carries no request: it is broadcast only for the count of listeners it was delivered to.
const QString kPing = QStringLiteral("Ol_TEST_PING");

// The installed folder is shared by the whole suite, while each test has its own runtime folder,
// so instances of one test cannot meet those of another. The test process and its children must
// name the same runtime folder, since the test sends and listens on the same bus.
class StandaloneProgram : public ::testing::Test {
protected:
  // The program in a folder of its own: its settings file lies beside the
  // core library, so each test program gets a fresh one.
  static void SetUpTestSuite() {
    install = std::make_unique<QTemporaryDir>();
    const QString dir = install->path() + QLatin1Char('/');
    ASSERT_TRUE(QFile::copy(binPath(QStringLiteral("ordlune")), dir + QStringLiteral("ordlune")));
    for (const char* lib : {"libOlx.so", "libOlPlatform.so"})
      ASSERT_TRUE(QFile::link(binPath(QString::fromLatin1(lib)), dir + QString::fromLatin1(lib)));
    // The welcome was seen and no update check runs.
    ASSERT_TRUE(writeFile(dir + QStringLiteral("ol_settings.ini"),
                          "[\\Software\\Ordelune for Firefox]\r\ncmbShowWelcomeMessage=1\r\n"
                          "chkCheckForOlUpdates=0\r\n"));
  }
  static void TearDownTestSuite() { install.reset(); }

  void SetUp() override {
    oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Set in the test process too, not just in env, because its own broadcasts and listeners look
    // for the bus there.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  }
  // The order matters: the terminate message has to go out while XDG_RUNTIME_DIR still names the
  // private folder. Each process then gets 5 seconds to end by itself before it is killed, and the
  // old value comes back last.
  void TearDown() override {
    ol::ipc::broadcast(QStringLiteral("Ol2_APPLICATION_TERMINATE"), {}, 2000);
    for (auto& p : processes) {
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(3000);
      }
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
  }

  QString program() const { return install->path() + QStringLiteral("/ordlune"); }
  // The fixture owns the process; the returned pointer stays good as the vector grows, since only
  // the unique_ptr moves. On return the process has begun but may not listen yet, so a test that
  // needs it on the bus calls waitForListening first.
  QProcess* start(const QStringList& arguments) {
    processes.push_back(std::make_unique<QProcess>());
    QProcess* p = processes.back().get();
    p->setProcessEnvironment(env);
    p->start(program(), arguments);
    p->waitForStarted(kStartMs);
    return p;
  }
  // The instances listening on the bus (the test's own listeners not counted).
  int listening(int ownListeners = 0) { return ol::ipc::broadcast(kPing, {}, 5000).delivered - ownListeners; }
  // Waits for exactly this count, not at least it. A test that holds an Observer passes 1 for
  // ownListeners, as the ping reaches that listener too.
  bool waitForListening(int count, int ownListeners = 0) {
    return waitUntil([&] { return listening(ownListeners) == count; }, kStartMs);
  }
  // True only for a normal exit with code 0; a crash, an error code or a timeout gives false.
  bool ended(QProcess* p) {
    return waitUntil([p] { return p->state() == QProcess::NotRunning; }, kStartMs) &&
           p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
  }

  static std::unique_ptr<QTemporaryDir> install;
  QTemporaryDir runtime;
  QByteArray oldRuntime;
  QProcessEnvironment env;
  std::vector<std::unique_ptr<QProcess>> processes;
};
std::unique_ptr<QTemporaryDir> StandaloneProgram::install;

// The test on the bus: what each restore message found in the hand-over block.
struct Observer {
  Observer()
      : listener([this](const QString& name, const QByteArray& payload) {
          // Other messages, such as the ping, are answered with 0 and leave no entry.
          if (name != kRestoreMessage) return int64_t{0};
          std::optional<QByteArray> text;
          const THandOver handed = readHandOverPayload(payload);
          if (handed.valid && !handed.text.isEmpty()) text = payload.mid(kHandOverTextAt);
          // An entry is added for each restore message, even when its payload is invalid or its
          // text empty, so the size of restores counts the messages and their order is kept.
          restores.push_back(text);
          return int64_t{0};
        }) {}
  ol::ipc::BusListener listener;
  std::vector<std::optional<QByteArray>> restores; // none: nothing handed over
};

} // namespace

TEST_F(StandaloneProgram, ASecondStartHandsItsFileOverAndEndsWhileTheFirstRunsOn) {
  QProcess* first = start({});
  ASSERT_TRUE(waitForListening(1)) << first->readAllStandardError().constData();
  // Created after the wait above, which would otherwise have counted this listener as an instance.
  Observer observer;

  // A path with blanks arrives as several arguments.
  QProcess* second = start({QStringLiteral("/home/u/my"), QStringLiteral("shots/a b.png")});
  // Each start is waited for before the next begins, which fixes the order of the entries checked
  // below.
  EXPECT_TRUE(ended(second)) << second->readAllStandardError().constData();
  QProcess* bare = start({QStringLiteral("shot.png")});
  EXPECT_TRUE(ended(bare));
  QProcess* none = start({});
  EXPECT_TRUE(ended(none));

  ASSERT_EQ(observer.restores.size(), 3u);
  EXPECT_EQ(observer.restores[0], QByteArray("/home/u/my shots/a b.png"));
  // A relative name is the start's own folder's.
  EXPECT_EQ(observer.restores[1], QFile::encodeName(QDir::currentPath()) + QByteArray("/shot.png"));
  EXPECT_EQ(observer.restores[2], std::nullopt);
  // No hand-over block may remain under the shared name once the starts have ended.
  EXPECT_EQ(ol::ipc::SharedMemory::open(kSharedMemName), nullptr);
  EXPECT_EQ(first->state(), QProcess::Running);
  // Two listeners get the ping, the first instance and the observer; less the test's own one, that
  // leaves 1.
  EXPECT_EQ(listening(1), 1);
}

TEST_F(StandaloneProgram, MultiStartsAnotherInstanceAndTerminateInLowerCaseEndsThemAll) {
  QProcess* first = start({});
  ASSERT_TRUE(waitForListening(1));
  QProcess* multi = start({QStringLiteral("-multi")});
  // Both must be listening before the terminate start, or its message could miss the one still
  // starting.
  ASSERT_TRUE(waitForListening(2)) << multi->readAllStandardError().constData();

  QProcess* terminate = start({QStringLiteral("-terminate")});
  EXPECT_TRUE(ended(terminate));
  EXPECT_TRUE(ended(first)) << first->readAllStandardError().constData();
  EXPECT_TRUE(ended(multi));
  EXPECT_EQ(listening(), 0);
  // Sockets are listed only with QDir::System; without it the list would be empty even if some
  // were left.
  EXPECT_TRUE(QDir(runtime.path() + QStringLiteral("/ordelune/bus")).entryList(QDir::System).isEmpty())
      << "each instance took its socket with it";
}

TEST_F(StandaloneProgram, OfStartsAtTheSameMomentExactlyOneRuns) {
  std::vector<QProcess*> starts;
  for (int i = 0; i < 4; ++i)
    starts.push_back(start({}));
  // Three hand over to the one that runs and end.
  ASSERT_TRUE(waitUntil(
      [&] {
        return std::count_if(starts.begin(), starts.end(),
                             [](QProcess* p) { return p->state() == QProcess::NotRunning; }) == 3;
      },
      kStartMs));
  // Three have ended, so the fourth must still be running rather than have failed as well.
  EXPECT_EQ(std::count_if(starts.begin(), starts.end(), [](QProcess* p) { return p->state() == QProcess::Running; }),
            1);
  // The survivor may be running without listening yet, hence a wait instead of a single count.
  EXPECT_TRUE(waitForListening(1));
}

TEST_F(StandaloneProgram, ASocketLeftByAnEndedInstanceIsRemovedByTheNextStart) {
  const QString bus = runtime.path() + QStringLiteral("/ordelune/bus");
  // Asking for the user folder also makes it exist in the fresh runtime folder, before the bus
  // folder is added inside it.
  ASSERT_FALSE(ol::ipc::userFolder().isEmpty());
  ASSERT_TRUE(QDir().mkpath(bus));
  // mkpath leaves the mode to the umask; this sets it to the owner alone.
  ASSERT_EQ(::chmod(QFile::encodeName(bus).constData(), 0700), 0);
  // A socket bound and never listened on again, as a killed instance leaves it.
  const QByteArray stale = QFile::encodeName(bus + QStringLiteral("/99999-1.sock"));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, stale.constData(), static_cast<size_t>(stale.size()));
  // bind creates the socket's file, and closing the descriptor does not remove it, so the name
  // stays with nobody behind it.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);

  // No instance runs here, so the terminate start has nobody to end; it must still exit with 0 and
  // clear the dead socket away.
  QProcess* terminate = start({QStringLiteral("-TERMINATE")});
  EXPECT_TRUE(ended(terminate));
  EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(stale)));
}

TEST_F(StandaloneProgram, AFolderOthersMayUseIsNotTrustedAndEveryStartRunsAlone) {
  ASSERT_FALSE(ol::ipc::userFolder().isEmpty());
  const QByteArray folder = QFile::encodeName(runtime.path() + QStringLiteral("/ordelune"));
  // Root can give the folder to another user; an ordinary user cannot, and opens it to everyone by
  // its mode instead. Either way it is no longer the user's alone.
  if (::geteuid() == 0)
    ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
  else
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);

  QProcess* first = start({});
  QProcess* second = start({QStringLiteral("/tmp/a.png")});
  EXPECT_TRUE(waitUntil([&] { return first->readAllStandardError().contains("single-instance"); }, kStartMs));
  // Still running after a second means it did not hand its file over and end, as a second start
  // does in a private folder.
  EXPECT_FALSE(second->waitForFinished(1000)) << "no hand-over to an instance it cannot trust";
  EXPECT_EQ(listening(), 0) << "nobody listens in that folder";
  // Killed directly, because with nobody listening the terminate broadcast in TearDown would not
  // reach them and each would use up its full wait.
  first->kill();
  second->kill();
}
