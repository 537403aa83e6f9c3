#include "platform/win32/Sound.h"

#include <QApplication>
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
    if (!QFileInfo(wavePath).isFile()) return false;
    return native::playFile(QFile::encodeName(wavePath).constData());
  }
};

SoundPlayer* gInstalled = nullptr;
} // namespace

SoundPlayer& realPlayer() {
  static CanberraPlayer instance;
  return instance;
}

SoundPlayer& player() { return gInstalled ? *gInstalled : realPlayer(); }

void SoundPlayer::beep() { QApplication::beep(); }
void installPlayer(SoundPlayer* replacement) { gInstalled = replacement; }

} // namespace ol::sound

void MessageBeep(unsigned) { ol::sound::player().beep(); }
