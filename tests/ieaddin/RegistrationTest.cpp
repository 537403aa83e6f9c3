// Registering the add-in (in the process, through regsvr32 and through
// elevreg), what the registry holds afterwards, and creating the band
// through the registry.
#include "ieaddin/uQuorvBand.h"
#include "platform/win32/Module.h"
#include "platform/win32/Registry.h"
#include "tests/ieaddin/AddinFixture.h"
#include "tests/support/TestUtil.h"

#include <QDir>

using namespace ol::test;

namespace {

// The text form of kBandClsid, the class id the creation tests pass. What is written below
// kClsidKey therefore decides what CoCreateInstance finds for the band.
const QString kClsid = QStringLiteral("{3B7F21C4-5E90-4a6d-8C13-F04A92D6B7E5}");
const QString kClsidKey = QStringLiteral("CLSID\\") + kClsid;
const QString kToolbarKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar");

// Everything the registration writes, and nothing else.
QStringList expectedClassesRoot(const QString& module) {
  // The entries have the form registryTree gives: a key is its path, and a value is the path, "|",
  // the value's name, "=" and its data. Nothing between "|" and "=" means the key's default value,
  // so "|=Vornikap" is the default value of the class key.
  QStringList keys{
      QStringLiteral("CLSID"),
      kClsidKey,
      kClsidKey + QStringLiteral("|=Vornikap"),
      kClsidKey + QStringLiteral("\\InprocServer32"),
      kClsidKey + QStringLiteral("\\InprocServer32|=") + module,
      kClsidKey + QStringLiteral("\\InprocServer32|ThreadingModel=Apartment"),
      kClsidKey + QStringLiteral("\\ProgID"),
      kClsidKey + QStringLiteral("\\ProgID|=Vornikap.QuorvBand.1"),
      kClsidKey + QStringLiteral("\\TypeLib"),
      kClsidKey + QStringLiteral("\\TypeLib|={5F08D3B9-C27A-4E61-9D48-A3E75B1C06F2}"),
      kClsidKey + QStringLiteral("\\VersionIndependentProgID"),
      kClsidKey + QStringLiteral("\\VersionIndependentProgID|=Vornikap.QuorvBand"),
      QStringLiteral("Vornikap.QuorvBand"),
      QStringLiteral("Vornikap.QuorvBand|=QuorvBand"),
      QStringLiteral("Vornikap.QuorvBand\\CLSID"),
      QStringLiteral("Vornikap.QuorvBand\\CLSID|=") + kClsid,
      QStringLiteral("Vornikap.QuorvBand\\CurVer"),
      QStringLiteral("Vornikap.QuorvBand\\CurVer|=Vornikap.QuorvBand.1"),
      QStringLiteral("Vornikap.QuorvBand.1"),
      QStringLiteral("Vornikap.QuorvBand.1|=QuorvBand"),
      QStringLiteral("Vornikap.QuorvBand.1\\CLSID"),
      QStringLiteral("Vornikap.QuorvBand.1\\CLSID|=") + kClsid,
  };
  // The trees are compared as lists, so the order counts and both sides must be sorted alike,
  // without regard to case.
  keys.sort(Qt::CaseInsensitive);
  return keys;
}

// The path down to the toolbar list, which is there after registering and still there after
// unregistering.
const QStringList kMachineKeysKept{
    QStringLiteral("Software"),
    QStringLiteral("Software\\Microsoft"),
    QStringLiteral("Software\\Microsoft\\Internet Explorer"),
    kToolbarKey,
};

QStringList expectedMachine() {
  QStringList keys = kMachineKeysKept;
  // The band is entered as a value of the toolbar key, not as a key below it: the value's name is
  // the class id and its data the title.
  keys << kToolbarKey + QLatin1Char('|') + kClsid + QStringLiteral("=Vornikap addin");
  keys.sort(Qt::CaseInsensitive);
  return keys;
}

class Registration : public AddinFixture {};

} // namespace

TEST_F(Registration, Regsvr32WritesExactlyTheScriptsKeysAndTakesThemAway) {
  ASSERT_FALSE(install().isEmpty());
  // Start from nothing: the fixture registered the copy in this process.
  QDir(ol::win::registryFolder()).removeRecursively();

  const QString tool = binPath(QStringLiteral("regsvr32"));
  // The tool is a process of its own, so the result reaches this test only through the registry
  // folder they share.
  RunResult r = runProgram(tool, {QStringLiteral("/s"), strAddin});
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // The whole tree is compared, so a key too many fails the test just as a missing one does.
  EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), expectedClassesRoot(strAddin));
  EXPECT_EQ(registryTree(HKEY_LOCAL_MACHINE), expectedMachine());

  r = runProgram(tool, {QStringLiteral("/u"), QStringLiteral("/s"), strAddin});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // The class list and the browser's toolbar list stay; the band's entry in
  // the toolbar list goes although the script keeps that key's values.
  EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), QStringList{QStringLiteral("CLSID")});
  EXPECT_EQ(registryTree(HKEY_LOCAL_MACHINE), kMachineKeysKept);
}

TEST_F(Registration, ElevregRegistersThroughRegsvr32WithQuotedPaths) {
  // A path with a blank reaches regsvr32 as one argument.
  ASSERT_FALSE(install(QStringLiteral("Program Files/Vornikap")).isEmpty());
  QDir(ol::win::registryFolder()).removeRecursively();
  // elevreg gets all the arguments for regsvr32 as a single one, with asterisks where the
  // quotation marks around the path belong. Without them the blank in "Program Files" would split
  // the path in two.
  const RunResult r = runProgram(binPath(QStringLiteral("elevreg")), {QStringLiteral("/s *%1*").arg(strAddin)});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), expectedClassesRoot(strAddin));
  EXPECT_EQ(registryTree(HKEY_LOCAL_MACHINE), expectedMachine());
}

TEST_F(Registration, UnregisteringLeavesOtherBandsAndForeignKeysAlone) {
  ASSERT_FALSE(install().isEmpty());
  {
    // The block ends the life of the registry object, and with it closes its key, before the
    // unregistration looks at the same keys.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The key is opened with false, so it is not created if missing: this also checks that the
    // registration has made the toolbar list. The Shell key below is new and needs true.
    ASSERT_TRUE(reg.OpenKey(kToolbarKey, false));
    reg.WriteString(QStringLiteral("{00000000-1111-2222-3333-444444444444}"), QStringLiteral("another band"));
    // A key somebody else put below a ProgID keeps that ProgID.
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Vornikap.QuorvBand\\Shell"), true));
  }
  // The function is taken from the installed copy and called in this process, without regsvr32.
  auto unregisterServer = entry<HRESULT (*)()>("DllUnregisterServer");
  ASSERT_TRUE(unregisterServer);
  EXPECT_EQ(unregisterServer(), S_OK);
  // Entries with "|" are values. Only the foreign band's is left, so the band's own entry went
  // without taking its neighbour along.
  EXPECT_EQ(registryTree(HKEY_LOCAL_MACHINE).filter(QStringLiteral("|")),
            QStringList{kToolbarKey + QStringLiteral("|{00000000-1111-2222-3333-444444444444}=another band")});
  // The foreign Shell key keeps its parent and the parent's default value, while the CLSID and
  // CurVer keys beside it are gone. The ProgID ending in ".1" had nothing foreign below it and is
  // gone completely.
  EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), (QStringList{QStringLiteral("CLSID"), QStringLiteral("Vornikap.QuorvBand"),
                                                          QStringLiteral("Vornikap.QuorvBand\\Shell"),
                                                          QStringLiteral("Vornikap.QuorvBand|=QuorvBand")}));
  // Unregistering again finds nothing to take away, and that is no error.
  EXPECT_EQ(unregisterServer(), S_OK);
}

TEST_F(Registration, TheBandIsCreatedThroughTheRegistryFromTheRegisteredLibrary) {
  ASSERT_FALSE(install().isEmpty());
  IDeskBand* band = nullptr;
  ASSERT_EQ(CoCreateInstance(kBandClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDeskBand, reinterpret_cast<void**>(&band)),
            S_OK);
  // The object's code is the registered copy's.
  EXPECT_EQ(GetModuleFileName(ol::win::moduleOfAddress(*reinterpret_cast<void**>(band))), strAddin);

  // Every interface of the band, and one identity.
  IUnknown* identity = nullptr;
  // COM requires that asking any interface of an object for IUnknown gives the same pointer. This
  // one is the reference the loop compares with.
  ASSERT_EQ(band->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  for (const IID* iid : {&IID_IOleWindow, &IID_IDockingWindow, &IID_IDeskBand, &IID_IObjectWithSite, &IID_IInputObject,
                         &IID_IDispatch, &IID_IQuorvBand}) {
    IUnknown* p = nullptr;
    ASSERT_EQ(band->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK) << StringFromGUID2(*iid).toStdString();
    IUnknown* back = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
    EXPECT_EQ(back, identity);
    // Each successful QueryInterface added a reference. One left over would keep the library in
    // use and fail the last check of this test.
    back->Release();
    p->Release();
  }
  IUnknown* none = nullptr;
  // A refused interface must also set the pointer to null, so that a caller which checks only the
  // pointer does not use a stale one.
  EXPECT_EQ(band->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  identity->Release();

  // While the band lives the library must stay.
  auto canUnload = entry<HRESULT (*)()>("DllCanUnloadNow");
  EXPECT_EQ(canUnload(), S_FALSE);
  band->Release();
  // The band was the last object, so the answer changes from S_FALSE to S_OK with its last
  // reference.
  EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(Registration, CreationFailsForClassesThatAreNotRegisteredProperly) {
  ASSERT_FALSE(install().isEmpty());
  // Replaces the library's path, which is the default value of InprocServer32 and so has an empty
  // name. The ASSERT in here leaves only the lambda; the test itself would go on.
  auto setServer = [](const QString& path) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(kClsidKey + QStringLiteral("\\InprocServer32"), false));
    reg.WriteString(QString(), path);
  };
  struct Case {
    QString server;
    HRESULT expected;
  };
  // A path that is not absolute counts as no registration at all, even if the file of that name
  // exists. An absolute path to a missing file is a proper registration whose library cannot be
  // found, and gets an error of its own.
  const Case cases[] = {
      // A bare name would be looked for along the library path.
      {QStringLiteral("libVkAddin-2.5.so"), REGDB_E_CLASSNOTREG},
      {QStringLiteral("addin/libVkAddin-2.5.so"), REGDB_E_CLASSNOTREG},
      {dir.filePath(QStringLiteral("missing/libVkAddin.so")), CO_E_DLLNOTFOUND},
  };
  for (const Case& c : cases) {
    setServer(c.server);
    IUnknown* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kBandClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&p)),
              c.expected)
        << c.server.toStdString();
    EXPECT_EQ(p, nullptr);
  }
  IUnknown* p = nullptr;
  // A class id with no key below CLSID, in contrast to the cases above, where the key is there but
  // its path is of no use.
  const CLSID other{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&p)),
            REGDB_E_CLASSNOTREG);
}

TEST_F(Registration, TheClassObjectMakesOnlyTheBandAndKeepsTheLibraryWhileLocked) {
  ASSERT_FALSE(install().isEmpty());
  auto getClassObject = entry<HRESULT (*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
  auto canUnload = entry<HRESULT (*)()>("DllCanUnloadNow");
  IClassFactory* factory = nullptr;
  const CLSID other{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(getClassObject(other, IID_IClassFactory, reinterpret_cast<void**>(&factory)), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(getClassObject(kBandClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IUnknown* band = nullptr;
  // Any outer object that is not null asks for aggregation, so the factory's own pointer will do.
  // The band refuses to be made as part of another object.
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&band)), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  // No object is left after the factory was released, so it is the lock alone that keeps the
  // library.
  EXPECT_EQ(canUnload(), S_FALSE);
  // The lock is taken back through a newly requested factory. It is counted for the library and
  // does not belong to the factory object that set it.
  ASSERT_EQ(getClassObject(kBandClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnload(), S_OK);
}
