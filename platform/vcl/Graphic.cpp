#include "platform/vcl/Graphic.h"
#include "platform/vcl/DecodingProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void TGraphic::LoadFromFile(const QString& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const QString& fileName) const {
  // Encode into memory first: a failed encode never leaves a cut-off file.
  TMemoryStream memory;
  SaveToStream(memory);
  memory.SaveToFile(fileName);
}

namespace {
std::function<bool()>& progressHook() {
  static std::function<bool()> hook;
  return hook;
}
// When the hook was last called; invalid: never since it was installed.
QElapsedTimer& lastProgress() {
  static QElapsedTimer since;
  return since;
}
} // namespace

void setDecodingProgress(std::function<bool()> progress) {
  progressHook() = std::move(progress);
  lastProgress().invalidate();
}

bool decodingProgress() noexcept {
  std::function<bool()>& hook = progressHook();
  if (!hook || !QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
    return true;
  QElapsedTimer& since = lastProgress();
  if (since.isValid() && since.elapsed() < 50) return true;
  since.start();
  try {
    return hook();
  } catch (...) {
    return true;
  }
}
