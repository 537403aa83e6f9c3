// What the program-level tests share: a module folder of their own (so the
// settings file of every host mode lies in a fresh temporary folder), the
// host program named through the process seam, recorded sounds, opened
// addresses and started programs, and a shut-down core at the end.
#pragma once
#include "app/uDLLMain.h"
#include "base/uFormOptions.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellApi.h"
#include "platform/win32/Sound.h"
#include "tests/base/ModuleFolder.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>
#include <vector>

namespace ol::test {

class RecordingSound final : public sound::SoundPlayer {
public:
  bool playFile(const QString& path) override {
    played << path;
    return true;
  }
  QStringList played;
};

class RecordingOpener final : public shell::UrlOpener {
public:
  bool openUrl(const QUrl& url) override {
    opened << url.toString();
    return true;
  }
  QStringList opened;
};

class CoreTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Names the host program and selects its mode and settings file as
  // setHost does for a browser, or the standalone mode.
  void useHost(THostMode mode);
  // The standalone program's settings for a quiet start: the welcome seen,
  // no update check, no hint over picking.
  void writeQuietStandaloneSettings();
  QString settingsText() const;
  // The value of a key in a section of the settings file on disk.
  QString storedValue(const QString& section, const QString& key) const;

  ModuleFolder module;
  // The user's folders (pictures among them) lie in the test's folder too.
  ScopedEnv home{"HOME", QFile::encodeName(module.root() + QStringLiteral("home"))};
  RecordingSound sounds;
  RecordingOpener opener;
};

// The standalone program's mode, with its settings for a quiet start.
class QuietStandaloneTest : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    useHost(hmStandalone);
    writeQuietStandaloneSettings();
  }
};

} // namespace ol::test
