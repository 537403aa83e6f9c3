// What the add-in's tests share: a copy of the add-in library in a folder of
// its own (under a name the test chooses) with the test core beside it,
// registered in a fresh registry; browsers that load its band; and one
// journal in which the test core's calls and the messages the bands receive
// from the helper appear in the order they happened.
#pragma once
#include "platform/com/Com.h"
#include "platform/win32/Registry.h"
#include "platform/win32/WindowMessages.h"
#include "tests/support/EmulatedBrowser.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>

namespace ol::test {

// The band's class as the add-in registers it.
inline constexpr CLSID kBandClsid{0x3B7F21C4, 0x5E90, 0x4A6D, {0x8C, 0x13, 0xF0, 0x4A, 0x92, 0xD6, 0xB7, 0xE5}};
inline const QString kHelperClass = QStringLiteral("Vornikap Helper window class");

class AddinFixture : public ::testing::Test {
public:
  void SetUp() override;
  void TearDown() override;

  // Copies the add-in to <temporary folder>/<subPath>/<addinName> with the
  // test core beside it as <coreName> (none when empty), loads it and
  // registers it. The add-in's path.
  QString install(const QString& subPath = QStringLiteral("addin"),
                  const QString& addinName = QStringLiteral("libVkAddin-2.5.so"),
                  const QString& coreName = QStringLiteral("libOlx-2.5.so"));
  // Drops the test's own reference to the add-in and lets our COM free the
  // libraries nobody uses: the add-in goes when no band is left.
  void releaseAddin();
  // An entry point of the installed add-in.
  template <typename F> F entry(const char* name) { return reinterpret_cast<F>(symbol(name)); }

  // A browser whose band was opened; the band's toolbar is journalled as
  // `label`.
  std::unique_ptr<EmulatedBrowser> openBrowser(const QString& label,
                                               EmulatedBrowser::Options options = EmulatedBrowser::Options{});
  // The band's toolbar window in the browser's band area.
  static HWND toolbarOf(const EmulatedBrowser& browser);
  static HWND helperWindow();
  // Posts a request to the helper as the band would, and delivers it.
  void request(const EmulatedBrowser& sender, UINT message, LPARAM lParam = 0);
  static void pump() { win::dispatchPostedMessages(); }

  QStringList journal() const;
  void clearJournal();
  // The journal's lines that start with one of `prefixes`.
  QStringList journal(const QStringList& prefixes) const;
  void note(const QString& line) const;

  QTemporaryDir dir;
  QString strJournal;
  QString strAddin;
  std::map<HWND, QString> bandLabels;

private:
  void* symbol(const char* name);
  void* hAddin = nullptr;
};

// Reads and writes the add-in's own registry values ("Software\Ordelune for
// Firefox" + subkey) as the tests need them.
QString addinValue(const QString& subkey, const QString& name);
void setAddinDword(const QString& subkey, const QString& name, DWORD value);
void setAddinString(const QString& subkey, const QString& name, const QString& value);
// Every key below `root` as "key", and every value as "key|name=data", sorted.
QStringList registryTree(HKEY root);

} // namespace ol::test
