/*
 * Sends file playback and beeps to one current player, which is the libcanberra one unless another
 * is installed. The real player asks hasSoundOutput before each file, so a sound server that
 * starts later is noticed.
 */
#include "platform/win32/Sound.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ol::sound {
namespace native {
bool playFile(const char* path);
}

namespace {
class CanberraPlayer final : public SoundPlayer {
public:
  bool playFile(const QString& wavePath) override {
    if (!QFileInfo(wavePath).isFile() || !hasSoundOutput()) return false;
    // The encoded name is a temporary that lives until the call returns, so the callee must not
    // keep the pointer.
    return native::playFile(QFile::encodeName(wavePath).constData());
  }
};

SoundPlayer* gInstalled = nullptr;
} // namespace

bool hasSoundOutput(const QString& deviceDir, const QString& runtimeDir, const QString& pulseServer) {
  // A non-empty server name is taken as enough; nothing tries to connect.
  if (!pulseServer.isEmpty()) return true;
  if (!runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/pulse/native"))) return true;
  // ALSA names a playback device pcmC<card>D<device>p.
  return !QDir(deviceDir).entryList({QStringLiteral("pcmC*D*p")}, QDir::System | QDir::Files).isEmpty();
}

bool hasSoundOutput() {
  return hasSoundOutput(QStringLiteral("/dev/snd"), qEnvironmentVariable("XDG_RUNTIME_DIR"),
                        qEnvironmentVariable("PULSE_SERVER"));
}

SoundPlayer& realPlayer() {
  static CanberraPlayer instance;
  return instance;
}

SoundPlayer& player() { return gInstalled ? *gInstalled : realPlayer(); }

void SoundPlayer::beep() { QApplication::beep(); }
void installPlayer(SoundPlayer* replacement) { gInstalled = replacement; }

} // namespace ol::sound

void MessageBeep(unsigned) { ol::sound::player().beep(); }
