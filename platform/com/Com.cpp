/*
 * Implements system strings, variants, the text form of identifiers, and object creation.
 * CoCreateInstance tries an in-process server first: CoGetClassObject looks up its path with
 * registeredServer, loads the library and asks it for a class factory. If that yields no factory
 * and the context allows it, creation passes to createLocalServer. Loaded libraries are shared
 * through gServers, keyed by path, until CoFreeUnusedLibraries drops them.
 */
#include "platform/com/Com.h"

#include "platform/com/BrowserHost.h"
#include "platform/win32/Registry.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <dlfcn.h>
#include <map>

namespace {

// Raised by each successful allocation and lowered by each free of a non-null string.
std::atomic<int> gLiveStrings{0};

struct LoadedServer {
  void* handle = nullptr;
};
// Loaded in-process servers by path.
std::map<QString, LoadedServer> gServers;

} // namespace

// For three characters the block takes 4 + 6 + 2 = 12 bytes: the prefix holding 6, the text, and
// the terminator. The pointer returned is four bytes into the block, so it must go to
// SysFreeString and never straight to free().
BSTR SysAllocStringLen(const char16_t* text, UINT length) {
  const size_t bytes = size_t(length) * sizeof(char16_t);
  // Keeps the byte count within the 32-bit prefix, with room for the prefix and terminator.
  if (bytes > UINT32_MAX - 8) return nullptr;
  auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(char16_t)));
  if (!block) return nullptr;
  const uint32_t prefix = static_cast<uint32_t>(bytes);
  std::memcpy(block, &prefix, sizeof(prefix));
  auto* chars = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
  // Null text with a length gives a zero-filled string that the caller can fill in.
  if (text)
    std::memcpy(chars, text, bytes);
  else
    std::memset(chars, 0, bytes);
  chars[length] = 0;
  ++gLiveStrings;
  return chars;
}

BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  UINT length = 0;
  while (text[length])
    ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  if (!text) return;
  --gLiveStrings;
  std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  uint32_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof(uint32_t), sizeof(bytes));
  return bytes / sizeof(char16_t);
}

namespace ol::com {
// The caller owns the result. Passing the length keeps embedded zeros, and an empty text still
// gives an allocated string rather than null.
BSTR toBstr(const QString& text) {
  return SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<UINT>(text.size()));
}
QString fromBstr(BSTR text) {
  return text ? QString::fromUtf16(text, static_cast<qsizetype>(SysStringLen(text))) : QString();
}
int liveStringCount() { return gLiveStrings.load(); }
} // namespace ol::com

// Overwrites without freeing; a variant that holds something needs VariantClear.
void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->lVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  switch (v->vt) {
  case VT_BSTR:
    SysFreeString(v->bstrVal);
    break;
  case VT_UNKNOWN:
  case VT_DISPATCH:
    if (v->punkVal) v->punkVal->Release();
    break;
  default:
    break;
  }
  // Resetting the type makes a second clear harmless, as it no longer finds anything to free.
  VariantInit(v);
  return S_OK;
}

QString StringFromGUID2(REFGUID g) {
  QString s = QStringLiteral("{%1-%2-%3-")
                  .arg(g.Data1, 8, 16, QLatin1Char('0'))
                  .arg(g.Data2, 4, 16, QLatin1Char('0'))
                  .arg(g.Data3, 4, 16, QLatin1Char('0'));
  for (int i = 0; i < 8; ++i) {
    // The first two bytes of Data4 form the fourth group: IID_IUnknown becomes
    // "{00000000-0000-0000-C000-000000000046}".
    if (i == 2) s += QLatin1Char('-');
    s += QStringLiteral("%1").arg(g.Data4[i], 2, 16, QLatin1Char('0'));
  }
  s += QLatin1Char('}');
  return s.toUpper();
}

bool CLSIDFromString(const QString& text, CLSID* clsid) {
  // {8-4-4-4-12}
  if (text.size() != 38 || text[0] != QLatin1Char('{') || text[37] != QLatin1Char('}')) return false;
  // Groups of 8, 4, 4, 4 and 12 digits after the brace put the dashes at 9, 14, 19 and 24.
  for (int dash : {9, 14, 19, 24})
    if (text[dash] != QLatin1Char('-')) return false;
  auto hex = [&](int from, int count, bool* ok) { return text.mid(from, count).toULongLong(ok, 16); };
  // Each character is checked because toULongLong would also accept forms such as a "0x" prefix.
  for (int i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    const QChar c = text[i];
    if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) return false;
  }
  bool ok = true;
  GUID g;
  g.Data1 = static_cast<uint32_t>(hex(1, 8, &ok));
  g.Data2 = static_cast<uint16_t>(hex(10, 4, &ok));
  g.Data3 = static_cast<uint16_t>(hex(15, 4, &ok));
  g.Data4[0] = static_cast<uint8_t>(hex(20, 2, &ok));
  g.Data4[1] = static_cast<uint8_t>(hex(22, 2, &ok));
  for (int i = 0; i < 6; ++i)
    g.Data4[2 + i] = static_cast<uint8_t>(hex(25 + 2 * i, 2, &ok));
  // A null `clsid` is allowed and makes this a plain check of the form.
  if (clsid) *clsid = g;
  return true;
}

namespace ol::com {
// The cleaned path also serves as the key in gServers, so "/a/../b/x.so" and "/b/x.so" share one
// entry.
QString registeredServer(REFCLSID clsid, const QString& kind) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!reg.OpenKeyReadOnly(QStringLiteral("CLSID\\") + StringFromGUID2(clsid) + QLatin1Char('\\') + kind)) return {};
  const QString path = reg.ReadString(QString());
  // A bare name would be searched for along a search path: only the file
  // that was registered may be taken.
  return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}
} // namespace ol::com

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const QString path = ol::com::registeredServer(clsid, QStringLiteral("InprocServer32"));
  if (path.isEmpty()) return REGDB_E_CLASSNOTREG;
  LoadedServer& server = gServers[path];
  if (!server.handle) {
    server.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!server.handle) {
      // The lookup above inserted an entry with a null handle. Removing it lets a later call try
      // again and keeps null handles from CoFreeUnusedLibraries.
      gServers.erase(path);
      return CO_E_DLLNOTFOUND;
    }
  }
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(server.handle, "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;
  return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (context & CLSCTX_INPROC_SERVER) {
    ol::com::ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.putVoid());
    // Once a factory is obtained, its answer is final: a failing CreateInstance does not fall back
    // to the local server. With both contexts set, only a failure to get the factory does.
    if (SUCCEEDED(hr)) return factory->CreateInstance(outer, iid, object);
    if (!(context & CLSCTX_LOCAL_SERVER)) return hr;
  }
  if (context & CLSCTX_LOCAL_SERVER) {
    if (outer) return CLASS_E_NOAGGREGATION;
    return ol::com::createLocalServer(clsid, iid, object);
  }
  return REGDB_E_CLASSNOTREG;
}

void CoFreeUnusedLibraries() {
  for (auto it = gServers.begin(); it != gServers.end();) {
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(it->second.handle, "DllCanUnloadNow"));
    // A library that does not export DllCanUnloadNow stays loaded, since nothing tells whether its
    // objects are still in use.
    if (canUnload && canUnload() == S_OK) {
      dlclose(it->second.handle);
      it = gServers.erase(it);
    } else {
      ++it;
    }
  }
}
