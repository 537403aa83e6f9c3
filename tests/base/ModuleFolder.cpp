/*
 * Puts a freshly loaded library copy in the place of the core's module, or a test value in an
 * environment variable, and undoes it on destruction. The global test environment holds one such
 * module around the whole run. A test that makes its own nests inside that one, so the inner
 * object must go first.
 */
#include "tests/base/ModuleFolder.h"

#include "base/uFormOptions.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace ol::test {

ModuleFolder::ModuleFolder(const QString& subPath) {
  strFolder = root() + subPath;
  if (!strFolder.endsWith(QLatin1Char('/'))) strFolder += QLatin1Char('/');
  QDir().mkpath(strFolder);
  const QString lib = strFolder + QStringLiteral("libOlx.so");
  // After a failed copy or load the handle stays null: ok() is false and the destructor has
  // nothing to restore.
  if (!QFile::copy(binPath(QStringLiteral("libolmoduleprobe.so")), lib)) return;
  handle = dlopen(QFile::encodeName(lib).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return;
  previous = getModuleInstance();
  setModuleInstance(ol::win::moduleOfAddress(dlsym(handle, "ol_module_probe")));
}

ModuleFolder::~ModuleFolder() {
  if (!handle) return;
  // The old instance returns before the library behind the current one is unloaded.
  setModuleInstance(previous);
  dlclose(handle);
}

// An unset variable and an empty one read alike, hence the separate flag.
ScopedEnv::ScopedEnv(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
  qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
  if (had) qputenv(name, old);
  else qunsetenv(name);
}

namespace {
// Every test of this program runs with the core's module in a temporary
// folder, so that no settings file is ever made beside the real library.
class ModuleEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    module = std::make_unique<ModuleFolder>();
    ASSERT_TRUE(module->ok());
    selectSettingsFile(hmStandalone);
  }
  void TearDown() override { module.reset(); }
  std::unique_ptr<ModuleFolder> module;
};
[[maybe_unused]] const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);
} // namespace

} // namespace ol::test
