// Records the sounds the code under test would play, installed as the
// sound player for its lifetime.
#pragma once
#include "platform/win32/Sound.h"

#include <QStringList>

namespace ol::test {

class SoundRecorder final : public sound::SoundPlayer {
public:
  SoundRecorder() { sound::installPlayer(this); }
  ~SoundRecorder() override { sound::installPlayer(nullptr); }
  bool playFile(const QString& path) override {
    played << path;
    return true;
  }
  QStringList played;
};

} // namespace ol::test
