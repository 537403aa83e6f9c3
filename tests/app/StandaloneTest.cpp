// The standalone entry inside one process: the command line's tail, the
// hand-over block read within its bounds, a second start handing over to a
// running instance (the test holds the lock and listens on the bus), the
// terminate switch, and a first instance running its toolbar until told to
// end. Two real programs meet in tests/hosts.
#include "app/uDLLMain.h"
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/Application.h"
#include "platform/win32/Ipc.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeTray.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedUi.h"

#include <QFile>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <optional>

using namespace ol::test;

namespace {

QStringList args(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* a : list)
    out << QString::fromUtf8(a);
  return out;
}

// A block as another process would leave it.
std::unique_ptr<ol::ipc::SharedMemory> block(const QByteArray& bytes) {
  auto b = ol::ipc::SharedMemory::create(QStringLiteral("Ol_TEST_HANDOVER"), static_cast<size_t>(bytes.size()));
  if (b) std::memcpy(b->data(), bytes.constData(), static_cast<size_t>(bytes.size()));
  return b;
}

// The running instance as the test plays it: it holds the lock and records
// the messages with the hand-over text it finds at that moment.
class RunningInstance {
public:
  RunningInstance()
      : lock(ol::ipc::NamedLock::acquire(kStartedMutexName)),
        listener([this](const QString& name, const QByteArray& payload) {
          std::optional<QString> text;
          const THandOver handed = readHandOverPayload(payload);
          if (handed.valid && !handed.text.isEmpty()) text = handed.text;
          received.push_back({name, text, handed.started});
          return int64_t{0};
        }) {}
  struct Message {
    QString name;
    std::optional<QString> text; // none: nothing handed over
    uint64_t started = 0;
  };
  std::unique_ptr<ol::ipc::NamedLock> lock;
  ol::ipc::BusListener listener;
  std::vector<Message> received;
};

class Standalone : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    useHost(hmStandalone);
  }
};

} // namespace

TEST(StandaloneTail, TheArgumentsJoinedWithBlanksAndARelativeNameIsTheStartsWorkingFolders) {
  const QString folder = QStringLiteral("/home/u/Pictures");
  struct Case {
    QStringList arguments;
    const char* tail;
    const char* handedOver;
  };
  const Case cases[] = {
      {args({"/home/u/a", "b", "c.png"}), "/home/u/a b c.png", "/home/u/a b c.png"},
      {args({"C", "x.png"}), "C x.png", "/home/u/Pictures/C x.png"},
      {args({"shot.png"}), "shot.png", "/home/u/Pictures/shot.png"},
      {args({"sub/shot.png"}), "sub/shot.png", "/home/u/Pictures/sub/shot.png"},
      {args({"../shot.png"}), "../shot.png", "/home/u/shot.png"},
      {args({"\"/tmp/q.png\""}), "\"/tmp/q.png\"", "/tmp/q.png"},
      {args({"pic.png", "-TERMINATE"}), "pic.png -TERMINATE", "/home/u/Pictures/pic.png -TERMINATE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandLineTail(c.arguments), QString::fromUtf8(c.tail));
    EXPECT_EQ(handOverText(c.arguments, folder), QString::fromUtf8(c.handedOver));
  }
  const QStringList longOne{QStringLiteral("/") + QString(12000, QLatin1Char('a'))};
  EXPECT_EQ(commandLineTail(longOne).size(), kHandOverMax);
  EXPECT_EQ(handOverText({QString(12000, QLatin1Char('b'))}, folder), (folder + QLatin1Char('/') + QString(12000, 'b')).left(kHandOverMax));
}

TEST(StandaloneTail, AHandOverBlockIsReadToItsZeroNeverPastItsEnd) {
  struct Case {
    QByteArray bytes;
    QString text;
  };
  const Case cases[] = {
      {QByteArray("/tmp/a b.png\0garbage", 20), QStringLiteral("/tmp/a b.png")},
      // A whole page without a zero: the next byte lies outside the block.
      {QByteArray(4096, 'a'), QString(4096, QLatin1Char('a'))},
      {QByteArray(20000, 'c'), QString(kHandOverMax, QLatin1Char('c'))},
      {QByteArray("/tmp/\xe9t\xe9.png", 12), QStringLiteral("/tmp/\u00e9t\u00e9.png")},
      {QByteArray("\0", 1), QString()},
  };
  for (const Case& c : cases) {
    auto b = block(c.bytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(readHandOverText(*b), c.text) << c.bytes.left(20).constData();
  }
}

TEST_F(Standalone, ASecondStartHandsItsFileToTheRunningInstanceInItsOwnMessage) {
  RunningInstance running;
  ASSERT_NE(running.lock, nullptr);
  runStandalone(args({"/home/u/my", "shots/a.png"}));
  runStandalone(args({"b.png"}));
  runStandalone({});
  ASSERT_EQ(running.received.size(), 3u);
  for (const auto& m : running.received)
    EXPECT_EQ(m.name, kRestoreMessage);
  EXPECT_EQ(running.received[0].text, QStringLiteral("/home/u/my shots/a.png"));
  EXPECT_EQ(running.received[1].text, QDir::currentPath() + QStringLiteral("/b.png")) << "a relative name is the start's";
  EXPECT_EQ(running.received[2].text, std::nullopt) << "no arguments, nothing handed over";
  EXPECT_EQ(running.received[0].started, processStartTicks());
  EXPECT_GT(processStartTicks(), 0u);
  EXPECT_EQ(mapSharedMemory(kSharedMemName, 0, false), nullptr) << "no shared block is left";
  EXPECT_EQ(_MForm, nullptr);
  EXPECT_EQ(_pProgram, nullptr);
}

TEST_F(Standalone, TerminateInAnyLetterCaseFirstEndsTheOthersAndSecondIsPartOfAFileName) {
  RunningInstance running;
  runStandalone(args({"-terminate"}));
  runStandalone(args({"pic.png", "-TERMINATE"}));
  ASSERT_EQ(running.received.size(), 2u);
  EXPECT_EQ(running.received[0].name, kTerminateMessage);
  EXPECT_EQ(running.received[1].name, kRestoreMessage);
  EXPECT_EQ(running.received[1].text, QDir::currentPath() + QStringLiteral("/pic.png -TERMINATE"));

  // With nobody running, terminating does nothing visible.
  running.lock.reset();
  runStandalone(args({"-Terminate"}));
  EXPECT_EQ(_MForm, nullptr);
  EXPECT_TRUE(ui().calls().empty());
}

TEST_F(Standalone, TheFirstInstanceOpensItsFileRunsItsToolbarAndEndsWhenTold) {
  TRegistryBased root(settingsRoot());
  root.writeString(QStringLiteral("cmbShowWelcomeMessage"), QStringLiteral("1"));
  root.writeString(QStringLiteral("chkCheckForOlUpdates"), QStringLiteral("0"));
  FakeWindowSystem ws;
  FakeTray tray;
  FakeTimers clock;
  const QString picture = module.root() + QStringLiteral("first shot.png");
  QImage pixels(40, 30, QImage::Format_RGB32);
  pixels.fill(Qt::darkCyan);
  ASSERT_TRUE(pixels.save(picture));

  struct Seen {
    size_t expected = 0; // pages to wait for (a while at most)
    int polls = 0;
    size_t pages = 0;
    bool editorShown = false;
    bool locked = false;
  };
  // Looks once the toolbar stands, then tells the program to end.
  auto watchAndEnd = [](Seen& seen) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &seen] {
      if (!_MForm || _MForm->nToolbarState != 2) return;
      // The file opens once the toolbar stands, and the editor shows it.
      const bool opened = _pMainEditor->vectEditForms.size() >= seen.expected &&
                          (seen.expected == 0 || _pMainEditor->isVisible());
      if (!opened && ++seen.polls < 1000) return;
      seen.pages = _pMainEditor->vectEditForms.size();
      seen.editorShown = _pMainEditor->isVisible();
      ol::ipc::NamedLock::Outcome outcome = ol::ipc::NamedLock::Acquired;
      seen.locked =
          !ol::ipc::NamedLock::acquire(kStartedMutexName, &outcome) && outcome == ol::ipc::NamedLock::HeldElsewhere;
      ol::ipc::broadcast(kTerminateMessage);
      poll->deleteLater();
    });
    poll->start(5);
  };

  Seen first{1};
  watchAndEnd(first);
  runStandalone({picture});
  EXPECT_EQ(first.pages, 1u);
  EXPECT_TRUE(first.editorShown);
  EXPECT_TRUE(first.locked);
  EXPECT_EQ(_MForm, nullptr);
  EXPECT_EQ(_pProgram, nullptr) << "destroying the toolbar shut the program down";
  EXPECT_NE(ol::ipc::NamedLock::acquire(kStartedMutexName), nullptr) << "the lock went with the instance";

  // "-MULTI" takes no lock; with a file after it the whole text is tried.
  Seen multi;
  watchAndEnd(multi);
  // That file does not exist: the opener says so.
  ui().answerMessageBox(IDOK, QStringLiteral("The file -MULTI picture.png was not found."));
  runStandalone(args({"-MULTI", "picture.png"}));
  EXPECT_EQ(multi.pages, 0u);
  EXPECT_FALSE(multi.locked);
  EXPECT_EQ(std::count_if(ui().calls().begin(), ui().calls().end(),
                          [](const UiCall& c) { return c.kind == UiCall::MessageBox; }),
            1);

  // The lock is held by an instance that ends before it ever listens: the
  // start waits for it, then runs as the first instance with its file.
  auto held = ol::ipc::NamedLock::acquire(kStartedMutexName);
  ASSERT_NE(held, nullptr);
  std::thread ending([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.reset();
  });
  Seen taken{1};
  watchAndEnd(taken);
  runStandalone({picture});
  ending.join();
  EXPECT_EQ(taken.pages, 1u) << "the file was not opened";
  EXPECT_TRUE(taken.locked) << "the start did not take the lock";
}
