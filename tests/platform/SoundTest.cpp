// Whether the machine can play sound, and the real player on a machine
// that cannot: it plays nothing and says nothing on the error output.
#include "platform/win32/Sound.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ol::test {
namespace {

// Each case passes its own device folder, runtime folder and server name, so the expected answers
// do not come from the sound setup of the machine that runs the test. One hit among the three is
// enough for true.
TEST(Sound, SoundIsThereWithASoundServerOrAPlaybackDevice) {
  QTemporaryDir devices, runtime, server;
  ASSERT_TRUE(devices.isValid() && runtime.isValid() && server.isValid());
  // Creates an empty file. It is closed when f goes out of scope, and a failed open comes back as
  // false for the caller to assert.
  auto touch = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
  };
  ASSERT_TRUE(QDir(server.path()).mkdir(QStringLiteral("pulse")));
  ASSERT_TRUE(touch(server.filePath(QStringLiteral("pulse/native"))));
  QTemporaryDir capture, playback;
  // The names are ALSA's: a final c marks a capture device and a final p a playback device. The
  // capture folder also gets a control node, so a folder that merely has entries must not count as
  // sound.
  ASSERT_TRUE(touch(capture.filePath(QStringLiteral("pcmC0D0c"))));
  ASSERT_TRUE(touch(capture.filePath(QStringLiteral("controlC0"))));
  ASSERT_TRUE(touch(playback.filePath(QStringLiteral("pcmC1D3p"))));
  const struct {
    const char* name;
    QString devices;
    QString runtime;
    QString pulse;
    bool expected;
  } cases[] = {{"nothing", devices.path(), runtime.path(), QString(), false},
               {"no such folders", QStringLiteral("/nonexistent/snd"), QString(), QString(), false},
               {"a microphone only", capture.path(), runtime.path(), QString(), false},
               {"a playback device", playback.path(), runtime.path(), QString(), true},
               {"a sound server's socket", devices.path(), server.path(), QString(), true},
               {"a named sound server", devices.path(), QString(), QStringLiteral("tcp:10.0.0.2"), true}};
  for (const auto& c : cases)
    EXPECT_EQ(sound::hasSoundOutput(c.devices, c.runtime, c.pulse), c.expected) << c.name;
}

// A short silent WAV file.
void writeSilentWave(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QDataStream out(&f);
  // QDataStream writes big-endian unless told otherwise, while RIFF numbers are little-endian.
  out.setByteOrder(QDataStream::LittleEndian);
  const quint32 samples = 800, rate = 8000;
  out.writeRawData("RIFF", 4);
  // The bytes that follow this field: 4 for WAVE, 24 for the format chunk, 8 for the data chunk's
  // header, then 800 * 2 of samples, 1636 in all.
  out << quint32(36 + samples * 2);
  out.writeRawData("WAVEfmt ", 8);
  // A 16-byte format chunk: PCM, one channel, 8000 samples and 16000 bytes a second, 2 bytes a
  // frame, 16 bits a sample. The 800 samples last a tenth of a second.
  out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(samples * 2);
  for (quint32 i = 0; i < samples; ++i)
    out << qint16(0);
}

// An environment variable set (or, with null, removed) for a scope.
class EnvFor {
public:
  // The old state is read before the body changes it. The flag is needed because qgetenv gives an
  // empty array both for an unset variable and for an empty one.
  EnvFor(const char* name, const char* value) : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  ~EnvFor() {
    if (had)
      qputenv(name, old);
    else
      qunsetenv(name);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
  const char* name;
  bool had;
  QByteArray old;
};

// What the body wrote to the process's error output.
QByteArray errorOutputOf(const std::function<void()>& body) {
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("stderr")));
  std::fflush(stderr);
  // Descriptor 2 itself is redirected, not just a C++ stream, so that text written by C libraries
  // lands in the file too.
  const int saved = dup(2);
  const int file = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, 2);
  body();
  // The sound library may write from its own thread a moment later.
  QThread::msleep(300);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  QFile written(QFile::decodeName(path));
  // A file that cannot be read yields a text, not an empty array, which the caller would take for
  // silence.
  return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray("(unreadable)");
}

TEST(Sound, WithoutSoundTheRealPlayerPlaysNothingQuietly) {
  // Only the device folder is asked about here. A running sound server is no reason to skip, since
  // the variables that lead to it are replaced below.
  if (sound::hasSoundOutput(QStringLiteral("/dev/snd"), QString(), QString()))
    GTEST_SKIP() << "this machine has a playback device";
  QTemporaryDir runtime;
  const QByteArray runtimePath = QFile::encodeName(runtime.path());
  EnvFor noServer("PULSE_SERVER", nullptr);
  EnvFor emptyRuntime("XDG_RUNTIME_DIR", runtimePath.constData());
  ASSERT_FALSE(sound::hasSoundOutput());
  const QString wave = runtime.filePath(QStringLiteral("shutter.wav"));
  writeSilentWave(wave);
  // Starts as true, so that the check fails unless the player really ran and returned false.
  bool played = true;
  const QByteArray said = errorOutputOf([&] { played = sound::realPlayer().playFile(wave); });
  EXPECT_FALSE(played);
  EXPECT_EQ(said, QByteArray()) << said.constData();
}

} // namespace
} // namespace ol::test
