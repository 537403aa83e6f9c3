// Our own small COM: identifiers, the base interfaces, system strings and
// variants, and object creation through the registry.
//
// Interfaces are C++ abstract classes whose methods come in the order the
// platform gives them, so that an object made by one module is used by
// another through its table of methods alone. Each interface names its
// identifier (kIid) and its base (Base), which lets ComObject answer
// QueryInterface for an interface and every interface it derives from.
//
// An in-process server is a shared library with DllGetClassObject; its path
// is the default value of HKCR\CLSID\{clsid}\InprocServer32 and must be
// absolute. A loaded server stays loaded until CoFreeUnusedLibraries finds
// that its DllCanUnloadNow answers S_OK.
#pragma once
#include "platform/win32/WinTypes.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <cstring>

using ULONG = uint32_t;
using LONG_PTR = intptr_t;

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr GUID GUID_NULL{};

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;

// ---------------------------------------------------------------- base interfaces

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  static constexpr const IID& kIid = IID_IUnknown;
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IClassFactory;
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

protected:
  ~IClassFactory() = default;
};

// ---------------------------------------------------------------- system strings

// A system string: UTF-16 with its length in bytes in the 4 bytes before the
// first character and a terminating zero after the last. Null is the empty
// string.
using BSTR = char16_t*;

BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

namespace ol::com {
BSTR toBstr(const QString& text);
QString fromBstr(BSTR text);
// System strings allocated and not yet freed in this process (tests look
// whether a receiver freed what it was handed).
int liveStringCount();
} // namespace ol::com

// ---------------------------------------------------------------- variants

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;

struct IDispatch;

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    int32_t lVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
  VARIANT() : lVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees the string or releases the object the variant holds; leaves it empty.
HRESULT VariantClear(VARIANT* v);

// ---------------------------------------------------------------- automation

using DISPID = int32_t;
using LCID = DWORD;

struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

struct IDispatch : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IDispatch;
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  // The type information object is not modelled: `info` receives an IUnknown.
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, IUnknown** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID reserved, char16_t** names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                         void* exception, UINT* argumentError) = 0;

protected:
  ~IDispatch() = default;
};

// ---------------------------------------------------------------- identifiers as text

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
QString StringFromGUID2(REFGUID guid);
// Reads that form in either case; false for anything else.
bool CLSIDFromString(const QString& text, CLSID* clsid);

// ---------------------------------------------------------------- object creation

using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using LPFNCANUNLOADNOW = HRESULT (*)();

// CLSCTX_INPROC_SERVER: through the registry and the server library.
// CLSCTX_LOCAL_SERVER: the browser's application object, which starts the
// program registered under HKCR\CLSID\{clsid}\LocalServer32 (see
// BrowserHost.h).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid, void** object);
// Unloads every loaded server whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

namespace ol::com {

// The absolute path registered under HKCR\CLSID\{clsid}\<kind>
// ("InprocServer32", "LocalServer32"); empty when there is none or it is
// not absolute.
QString registeredServer(REFCLSID clsid, const QString& kind);

// Whether `iid` is the interface T or one of its bases.
template <typename T> bool isInterfaceOf(REFIID iid) {
  if (iid == T::kIid) return true;
  if constexpr (requires { typename T::Base; })
    return isInterfaceOf<typename T::Base>(iid);
  else
    return false;
}

// Reference counting and QueryInterface for an object implementing the
// interfaces `Interfaces...`; its IUnknown is that of the first. Deleted at
// the last Release.
template <typename... Interfaces> class ComObject : public Interfaces... {
public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    (void)((isInterfaceOf<Interfaces>(iid) ? (*object = static_cast<Interfaces*>(this), true) : false) || ...);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++nRefs; }
  ULONG Release() override {
    const ULONG left = --nRefs;
    if (left == 0) delete this;
    return left;
  }

protected:
  virtual ~ComObject() = default;

private:
  std::atomic<ULONG> nRefs{1};
};

// Holds one reference and releases it when it goes.
template <typename T> class ComPtr {
public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already holds.
  static ComPtr attach(T* p) {
    ComPtr r;
    r.p = p;
    return r;
  }
  ComPtr(const ComPtr& other) : p(other.p) {
    if (p) p->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p, other.p);
    return *this;
  }
  ~ComPtr() { reset(); }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  T* get() const { return p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
  // For out parameters: releases what is held first.
  T** put() {
    reset();
    return &p;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  // QueryInterface for U.
  template <typename U> ComPtr<U> as() const {
    ComPtr<U> r;
    if (p) p->QueryInterface(U::kIid, r.putVoid());
    return r;
  }

private:
  T* p = nullptr;
};

} // namespace ol::com
