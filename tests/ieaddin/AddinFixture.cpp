/*
 * Installs a private copy of the add-in, drives it through emulated browsers and records what
 * happens in one text file. SetUp hands that file's path to the core and the host through
 * environment variables, and its message hook writes the bands' messages there through note(). A
 * test calls install() before openBrowser(), because the band's class is created from the
 * registration that install() makes. Posted messages are delivered when pump() runs. The free
 * functions at the end set registry values up and read them back, and registryTree() flattens a
 * root into lines that can be compared.
 */
#include "tests/ieaddin/AddinFixture.h"

#include "ieaddin/uHelperWindow.h"
#include "platform/vcl/Classes.h"
#include "platform/win32/Registry.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace ol::test {

namespace {
// TearDown unsets these, so that a behaviour one test asks of the core does not reach the next
// test in the same process.
const char* const kCoreVariables[] = {"OL_FAKE_CORE_INIT_FAILS", "OL_FAKE_CORE_FPU", "OL_FAKE_CORE_UPDATE",
                                      "OL_FAKE_CORE_DOWNLOAD"};
} // namespace

void AddinFixture::SetUp() {
  ASSERT_TRUE(dir.isValid());
  QDir(win::registryFolder()).removeRecursively();
  strJournal = dir.filePath(QStringLiteral("journal"));
  // Both variables name the same file that note() appends to; separate files would lose the order
  // between calls and messages.
  qputenv("OL_FAKE_CORE_JOURNAL", QFile::encodeName(strJournal));
  qputenv("OL_EMULATED_HOST_JOURNAL", QFile::encodeName(strJournal));
  // The bands' side of the conversation, in the same journal.
  win::setMessageHook([this](const MSG& m) {
    // Windows without a label are passed over, so messages to the helper itself leave no line
    // here.
    const auto it = bandLabels.find(m.hwnd);
    if (it == bandLabels.end()) return;
    const QString& band = it->second;
    switch (m.message) {
    case WM_BAND_SET_FLAGS:
      // A null lParam is written as resume=-1, which keeps it apart from the flag's own values.
      note(QStringLiteral("%1 flags resume=%2")
               .arg(band)
               .arg(m.lParam ? reinterpret_cast<const HelperFlags*>(m.lParam)->bResumeEnabled : -1));
      break;
    case WM_BAND_ENABLE:
      note(QStringLiteral("%1 enable %2").arg(band).arg(m.lParam));
      break;
    case WM_BAND_SET_UPDATING:
      note(QStringLiteral("%1 updating %2").arg(band).arg(m.lParam));
      break;
    case WM_BAND_OPEN_URL:
      note(QStringLiteral("%1 open %2").arg(band, com::fromBstr(reinterpret_cast<BSTR>(m.lParam))));
      break;
    default:
      break;
    }
  });
}

// The order matters: messages still queued are delivered while the hook and the add-in are in
// place, then the hook goes because it holds `this`, and the library is released last.
void AddinFixture::TearDown() {
  pump();
  win::setMessageHook(nullptr);
  releaseAddin();
  for (const char* name : kCoreVariables)
    qunsetenv(name);
  for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
    if (name.startsWith(QLatin1String("OL_FAKE_CORE_ON_"))) qunsetenv(name.toUtf8().constData());
}

// Gives back a null string as soon as one step fails. QFile::copy does not overwrite, so a second
// install under the same folder and name fails too.
QString AddinFixture::install(const QString& subPath, const QString& addinName, const QString& coreName) {
  const QString folder = dir.filePath(subPath);
  QDir().mkpath(folder);
  strAddin = folder + QLatin1Char('/') + addinName;
  if (!QFile::copy(binPath(QStringLiteral("libVkAddin.so")), strAddin)) return {};
  if (!coreName.isEmpty() &&
      !QFile::copy(binPath(QStringLiteral("libfakeolx.so")), folder + QLatin1Char('/') + coreName))
    return {};
  hAddin = dlopen(QFile::encodeName(strAddin).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!hAddin) return {};
  auto registerServer = entry<HRESULT (*)()>("DllRegisterServer");
  if (!registerServer || FAILED(registerServer())) return {};
  return strAddin;
}

void AddinFixture::releaseAddin() {
  // Our own handle is closed first, so that it does not keep the library loaded when COM lets go
  // of its own. Clearing the handle lets TearDown call this again after a test did.
  if (hAddin) dlclose(hAddin);
  hAddin = nullptr;
  CoFreeUnusedLibraries();
}

void* AddinFixture::symbol(const char* name) { return hAddin ? dlsym(hAddin, name) : nullptr; }

std::unique_ptr<EmulatedBrowser> AddinFixture::openBrowser(const QString& label, EmulatedBrowser::Options options) {
  auto browser = std::make_unique<EmulatedBrowser>(options);
  // The band registers with the helper while it is being sited: its label
  // must be known before.
  const HRESULT hr = browser->openBand(kBandClsid);
  EXPECT_EQ(hr, S_OK) << label.toStdString();
  // Sites that give the band no container have no toolbar either; nothing is labelled then.
  if (HWND toolbar = toolbarOf(*browser)) bandLabels[toolbar] = label;
  return browser;
}

HWND AddinFixture::toolbarOf(const EmulatedBrowser& browser) {
  // Goes down two levels: the first child of the band area is taken as the container, and the
  // toolbar is looked up in it by class name.
  const HWND container = FindWindowEx(browser.bandArea(), nullptr, QString(), QString());
  return container ? FindWindowEx(container, nullptr, QStringLiteral("VKADDINTOOLBAR"), QString()) : nullptr;
}

HWND AddinFixture::helperWindow() { return FindWindowEx(nullptr, nullptr, kHelperClass, QString()); }

void AddinFixture::request(const EmulatedBrowser& sender, UINT message, LPARAM lParam) {
  // The toolbar's handle travels in wParam and tells the helper which band is asking.
  ASSERT_TRUE(PostMessage(helperWindow(), message, reinterpret_cast<WPARAM>(toolbarOf(sender)), lParam));
  pump();
}

QStringList AddinFixture::journal() const {
  return QString::fromUtf8(readFile(strJournal)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList AddinFixture::journal(const QStringList& prefixes) const {
  QStringList out;
  for (const QString& line : journal())
    for (const QString& prefix : prefixes)
      if (line.startsWith(prefix)) {
        out << line;
        // Leaves the prefix loop, so a line that matches two prefixes is listed once.
        break;
      }
  return out;
}

void AddinFixture::clearJournal() { QFile::remove(strJournal); }

void AddinFixture::note(const QString& line) const {
  // Opened and closed for each line, so the text is in the file before another writer adds its
  // own.
  QFile f(strJournal);
  if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

// ---------------------------------------------------------------- registry

QString addinValue(const QString& subkey, const QString& name) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKeyReadOnly(QStringLiteral("Software\\Ordelune for Firefox") + subkey) || !reg.ValueExists(name))
    return QStringLiteral("(none)");
  try {
    // The cast keeps large values positive: 3000000000 comes back as that text, not as
    // -1294967296. A value that is not a number throws and is read as text below.
    return QString::number(static_cast<DWORD>(reg.ReadInteger(name)));
  } catch (const ERegistryException&) {
    return reg.ReadString(name);
  }
}

void setAddinDword(const QString& subkey, const QString& name, DWORD value) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Ordelune for Firefox") + subkey, true));
  reg.WriteInteger(name, static_cast<int>(value));
}

void setAddinString(const QString& subkey, const QString& name, const QString& value) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Ordelune for Firefox") + subkey, true));
  reg.WriteString(name, value);
}

namespace {
// Depth first: a key's own line, its values, then its subkeys. The root has an empty path and gets
// no key line. A number 5 named "n" in key "A\B" gives "A\B|n=dword:5", while text has no "dword:"
// mark.
void walk(HKEY root, const QString& key, QStringList& out) {
  TRegistry reg;
  reg.SetRootKey(root);
  if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + key)) return;
  if (!key.isEmpty()) out << key;
  TStringList values;
  reg.GetValueNames(values);
  for (int i = 0; i < values.Count(); ++i) {
    QString data;
    try {
      data = QStringLiteral("dword:%1").arg(reg.ReadInteger(values[i]));
    } catch (const ERegistryException&) {
      data = reg.ReadString(values[i]);
    }
    out << key + QLatin1Char('|') + values[i] + QLatin1Char('=') + data;
  }
  TStringList keys;
  reg.GetKeyNames(keys);
  for (int i = 0; i < keys.Count(); ++i)
    walk(root, key.isEmpty() ? keys[i] : key + QLatin1Char('\\') + keys[i], out);
}
} // namespace

QStringList registryTree(HKEY root) {
  QStringList out;
  walk(root, QString(), out);
  // Sorting makes two snapshots comparable whatever order the registry lists its entries in.
  out.sort(Qt::CaseInsensitive);
  return out;
}

} // namespace ol::test
