// Our COM: identifiers as text, system strings and variants, objects'
// interfaces and lifetime, registration from a script, and the browser
// host's side of its automation.
#include "platform/com/BrowserHost.h"
#include "platform/com/Com.h"
#include "platform/com/DeskBand.h"
#include "platform/com/Registrar.h"
#include "platform/com/WebBrowser.h"
#include "platform/vcl/Classes.h"
#include "platform/win32/Ipc.h"
#include "platform/win32/Registry.h"

#include <QDir>
#include <gtest/gtest.h>

using ol::com::ComPtr;

TEST(Com, IdentifiersReadBackFromTheirTextInEitherCase) {
  const GUID g{0x3B7F21C4, 0x5E90, 0x4A6D, {0x8C, 0x13, 0xF0, 0x4A, 0x92, 0xD6, 0xB7, 0xE5}};
  EXPECT_EQ(StringFromGUID2(g), QStringLiteral("{3B7F21C4-5E90-4A6D-8C13-F04A92D6B7E5}"));
  CLSID read;
  ASSERT_TRUE(CLSIDFromString(QStringLiteral("{3b7f21c4-5e90-4a6d-8C13-F04A92D6B7E5}"), &read));
  EXPECT_EQ(read, g);
  for (const char* bad : {"3B7F21C4-5E90-4A6D-8C13-F04A92D6B7E5", "{3B7F21C4-5E90-4A6D-8C13-F04A92D6B7E}",
                          "{3B7F21C4-5E90-4A6D-8C13_F04A92D6B7E5}", "{3B7F21C4-5E90-4A6D-8C13-F04A92D6B7EG}", ""})
    EXPECT_FALSE(CLSIDFromString(QString::fromLatin1(bad), &read)) << bad;
}

TEST(Com, SystemStringsKeepTheirLengthIncludingZerosAndAreCounted) {
  const int before = ol::com::liveStringCount();
  const char16_t text[] = {u'a', 0, u'b'};
  BSTR s = SysAllocStringLen(text, 3);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(ol::com::fromBstr(s), QString::fromUtf16(text, 3));
  BSTR t = ol::com::toBstr(QStringLiteral("\u00e9t\u00e9"));
  EXPECT_EQ(SysStringLen(t), 3u);
  EXPECT_EQ(ol::com::liveStringCount(), before + 2);
  SysFreeString(s);
  SysFreeString(t);
  SysFreeString(nullptr);
  EXPECT_EQ(ol::com::liveStringCount(), before);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(ol::com::fromBstr(nullptr), QString());
}

namespace {
// A site-like object whose going is seen.
class Probe final : public ol::com::ComObject<IDeskBand, IServiceProvider> {
public:
  explicit Probe(bool& gone) : bGone(gone) {}
  HRESULT GetWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT ShowDW(BOOL) override { return S_OK; }
  HRESULT CloseDW(DWORD) override { return S_OK; }
  HRESULT ResizeBorderDW(const RECT*, IUnknown*, BOOL) override { return S_OK; }
  HRESULT GetBandInfo(DWORD, DWORD, DESKBANDINFO*) override { return S_OK; }
  HRESULT QueryService(REFGUID, REFIID, void**) override { return E_NOTIMPL; }

private:
  ~Probe() override { bGone = true; }
  bool& bGone;
};
} // namespace

TEST(Com, AnObjectAnswersForEachInterfaceAndItsBasesAndGoesWithItsLastReference) {
  bool gone = false;
  auto* probe = new Probe(gone);
  IUnknown* identity = static_cast<IDeskBand*>(probe);
  for (const IID* iid : {&IID_IUnknown, &IID_IOleWindow, &IID_IDockingWindow, &IID_IDeskBand, &IID_IServiceProvider}) {
    IUnknown* p = nullptr;
    ASSERT_EQ(identity->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK)
        << StringFromGUID2(*iid).toStdString();
    p->Release();
  }
  void* none = identity;
  EXPECT_EQ(identity->QueryInterface(IID_IWebBrowser2, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(identity->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  VARIANT v;
  v.vt = VT_UNKNOWN;
  v.punkVal = identity; // the variant takes over the first reference
  EXPECT_FALSE(gone);
  VariantClear(&v);
  EXPECT_TRUE(gone);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

namespace {
class Script : public ::testing::Test {
protected:
  void SetUp() override { QDir(ol::win::registryFolder()).removeRecursively(); }
  static QStringList keysBelow(const QString& key) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    TStringList names;
    if (reg.OpenKeyReadOnly(key)) reg.GetKeyNames(names);
    QStringList out;
    for (int i = 0; i < names.Count(); ++i)
      out << names[i];
    out.sort();
    return out;
  }
  static void addKey(const QString& key) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(key, true));
  }
};
} // namespace

TEST_F(Script, UnregisteringKeepsNoRemoveKeysTakesForceRemoveKeysWholeAndOthersWhenEmpty) {
  using ol::com::KeyRemoval;
  const ol::com::RegistryScript script{
      {HKEY_CLASSES_ROOT, QStringLiteral("Kept"), KeyRemoval::NoRemove, {{QStringLiteral("v"), QStringLiteral("1")}}},
      {HKEY_CLASSES_ROOT, QStringLiteral("Kept\\Whole"), KeyRemoval::ForceRemove, {{{}, QStringLiteral("%MODULE%")}}},
      {HKEY_CLASSES_ROOT, QStringLiteral("Kept\\Whole\\Part"), KeyRemoval::Normal, {}},
      {HKEY_CLASSES_ROOT, QStringLiteral("Kept\\Plain"), KeyRemoval::Normal, {}},
      {HKEY_CLASSES_ROOT, QStringLiteral("Kept\\Shared"), KeyRemoval::Normal, {}},
  };
  ASSERT_EQ(ol::com::registerScript(script, {{QStringLiteral("%MODULE%"), QStringLiteral("/lib/x.so")}}), S_OK);
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Kept\\Whole")));
  EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("/lib/x.so"));
  reg.CloseKey();
  addKey(QStringLiteral("Kept\\Whole\\Foreign"));
  addKey(QStringLiteral("Kept\\Shared\\Foreign"));

  ASSERT_EQ(ol::com::unregisterScript(script), S_OK);
  EXPECT_EQ(keysBelow(QStringLiteral("Kept")), QStringList{QStringLiteral("Shared")});
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Kept")));
  EXPECT_EQ(reg.ReadString(QStringLiteral("v")), QStringLiteral("1"));

  // Registering again over a ForceRemove key starts it afresh.
  addKey(QStringLiteral("Kept\\Whole\\Stale"));
  ASSERT_EQ(ol::com::registerScript(script, {}), S_OK);
  EXPECT_EQ(keysBelow(QStringLiteral("Kept\\Whole")), QStringList{QStringLiteral("Part")});
}

namespace {
class RecordingApp final : public ol::com::WebBrowserApp {
public:
  HRESULT putVisible(bool visible) override {
    calls << QStringLiteral("visible %1").arg(visible);
    return S_OK;
  }
  HRESULT showBrowserBar(const QString& clsid, bool show, int size) override {
    calls << QStringLiteral("bar %1 %2 %3").arg(clsid).arg(show).arg(size);
    return S_OK;
  }
  HRESULT quit() override {
    calls << QStringLiteral("quit");
    return S_OK;
  }
  QStringList calls;
};

int64_t ask(const QString& address, const char* name, const QByteArray& payload = {}) {
  int64_t result = -1;
  EXPECT_EQ(ol::ipc::send(address, QString::fromLatin1(name), payload, 1000, &result), ol::ipc::SendStatus::Delivered);
  return result;
}

} // namespace

TEST(BrowserHost, AHostTheUserRunsIsFoundButNeverHiddenOrClosedAndChecksWhatItIsSent) {
  RecordingApp app;
  ol::com::BrowserHostServer server(app, {});
  ASSERT_TRUE(server.isListening());
  EXPECT_FALSE(server.startedForAutomation());
  const QString address = server.socketPath();
  ASSERT_FALSE(address.isEmpty());

  EXPECT_EQ(ask(address, "ol.browser.identify"), ol::com::kBrowserHostMagic);
  EXPECT_EQ(ask(address, "ol.browser.putVisible", "0"), S_OK);
  EXPECT_EQ(ask(address, "ol.browser.quit"), S_OK);
  EXPECT_EQ(ask(address, "ol.browser.showBrowserBar", "{3B7F21C4-5E90-4A6D-8C13-F04A92D6B7E5}\n1\n1"), S_OK);
  for (const QByteArray& bad : {QByteArray("{3B7F21C4}\n1\n1"), QByteArray("{3B7F21C4-5E90-4A6D-8C13-F04A92D6B7E5}\n1"),
                                QByteArray("{3B7F21C4-5E90-4A6D-8C13-F04A92D6B7E5}\nyes\n1"), QByteArray()})
    EXPECT_EQ(ask(address, "ol.browser.showBrowserBar", bad), E_INVALIDARG) << bad.constData();
  EXPECT_EQ(ask(address, "ol.browser.putVisible", "maybe"), E_INVALIDARG);
  EXPECT_EQ(app.calls, QStringList{QStringLiteral("bar {3B7F21C4-5E90-4A6D-8C13-F04A92D6B7E5} 1 1")});

  HRESULT hr = E_FAIL;
  auto found = ol::com::connectRunningBrowserHost(hr);
  ASSERT_TRUE(found);
  EXPECT_EQ(hr, S_OK);
}

TEST(BrowserHost, OnlyTheBrowserClassIsALocalServer) {
  QDir(ol::win::registryFolder()).removeRecursively();
  void* p = nullptr;
  const CLSID other{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_LOCAL_SERVER, IID_IWebBrowser2, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_InternetExplorer, nullptr, CLSCTX_LOCAL_SERVER, IID_IDeskBand, &p), E_NOINTERFACE);
  EXPECT_EQ(CoCreateInstance(CLSID_InternetExplorer, nullptr, CLSCTX_LOCAL_SERVER, IID_IWebBrowser2, &p),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
}
