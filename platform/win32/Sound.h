// Playing a wave file without waiting for it, as PlaySound with the
// asynchronous flag does. The program plays through libcanberra; a test
// installs a player that records what would be played.
#pragma once
#include <QString>

namespace ol::sound {

class SoundPlayer {
public:
  virtual ~SoundPlayer() = default;
  // Starts playing the WAV file and returns at once; false when it could not
  // be started (no sound service, no such file).
  virtual bool playFile(const QString& wavePath) = 0;
  // The default beep (MessageBeep): the desktop's bell.
  virtual void beep();
};

// Whether sound can be played at all: a sound server answers at
// `pulseServer` (PULSE_SERVER) or in `runtimeDir` (PulseAudio's or
// PipeWire's socket), or `deviceDir` (/dev/snd) holds a playback device.
// Without one the real player plays nothing, quietly: the sound library
// would only write its failure to the error output.
bool hasSoundOutput(const QString& deviceDir, const QString& runtimeDir, const QString& pulseServer);
// The same for this machine now.
bool hasSoundOutput();

// The player in force (the real one unless a test installed another).
SoundPlayer& player();
// Installs `replacement` (not owned); null restores the real player.
void installPlayer(SoundPlayer* replacement);
SoundPlayer& realPlayer();

} // namespace ol::sound

// The default beep through the player in force; `type` is not read.
void MessageBeep(unsigned type);
