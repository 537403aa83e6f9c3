// The interfaces between a browser and a toolbar band that it hosts, with
// the methods the band and the browser call on each other, in the
// platform's order. The identifiers are this platform's own.
#pragma once
#include "platform/com/Com.h"
#include "platform/vcl/Types.h"
#include "platform/win32/WindowMessages.h"

inline constexpr IID IID_IOleWindow{0xB3425097, 0xF93A, 0x4B43, {0x8F, 0x80, 0xE5, 0xE5, 0x64, 0x31, 0x62, 0xF2}};
inline constexpr IID IID_IDockingWindow{0x7451A27A, 0xB441, 0x4F32, {0x91, 0xC7, 0x63, 0x9F, 0x7A, 0x03, 0x83, 0x32}};
inline constexpr IID IID_IDeskBand{0x0E54292C, 0xF5DC, 0x4F88, {0x91, 0xF9, 0xF3, 0x83, 0x1F, 0x98, 0xA5, 0xAE}};
inline constexpr IID IID_IObjectWithSite{0xB7CAE48D, 0x2CB4, 0x4670, {0x81, 0xDE, 0x8E, 0x40, 0x2C, 0x05, 0x8C, 0x81}};
inline constexpr IID IID_IInputObject{0xFB8A9F62, 0xE1B0, 0x4A97, {0xBE, 0xB7, 0xD7, 0x23, 0xD8, 0x2A, 0x6D, 0x8F}};
inline constexpr IID IID_IInputObjectSite{0x076596ED, 0x4ABD, 0x482C, {0x99, 0x13, 0xB5, 0x16, 0xE8, 0xD2, 0x3A, 0x9B}};
inline constexpr IID IID_IServiceProvider{0x46135B63, 0x4FC1, 0x4EDD, {0x9C, 0x56, 0x58, 0x0F, 0x14, 0xA9, 0x99, 0x10}};
inline constexpr IID IID_IOleCommandTarget{
    0x3EE85705, 0x2A0F, 0x4023, {0xA1, 0x52, 0x8F, 0x80, 0xEC, 0xD3, 0x2C, 0x23}};

struct POINTL {
  LONG x = 0;
  LONG y = 0;
};

// What GetBandInfo fills: each part only when its bit is in dwMask.
struct DESKBANDINFO {
  DWORD dwMask = 0;
  POINTL ptMinSize;
  POINTL ptMaxSize;
  POINTL ptIntegral;
  POINTL ptActual;
  char16_t wszTitle[256] = {};
  DWORD dwModeFlags = 0;
  COLORREF crBkgnd = 0;
};

constexpr DWORD DBIM_MINSIZE = 0x0001;
constexpr DWORD DBIM_MAXSIZE = 0x0002;
constexpr DWORD DBIM_INTEGRAL = 0x0004;
constexpr DWORD DBIM_ACTUAL = 0x0008;
constexpr DWORD DBIM_TITLE = 0x0010;
constexpr DWORD DBIM_MODEFLAGS = 0x0020;
constexpr DWORD DBIM_BKCOLOR = 0x0040;

struct IOleWindow : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOleWindow;
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;

protected:
  ~IOleWindow() = default;
};

struct IDockingWindow : IOleWindow {
  using Base = IOleWindow;
  static constexpr const IID& kIid = IID_IDockingWindow;
  virtual HRESULT ShowDW(BOOL show) = 0;
  virtual HRESULT CloseDW(DWORD reserved) = 0;
  virtual HRESULT ResizeBorderDW(const RECT* border, IUnknown* site, BOOL reserved) = 0;

protected:
  ~IDockingWindow() = default;
};

struct IDeskBand : IDockingWindow {
  using Base = IDockingWindow;
  static constexpr const IID& kIid = IID_IDeskBand;
  virtual HRESULT GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO* info) = 0;

protected:
  ~IDeskBand() = default;
};

struct IObjectWithSite : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IObjectWithSite;
  virtual HRESULT SetSite(IUnknown* site) = 0;
  virtual HRESULT GetSite(REFIID iid, void** site) = 0;

protected:
  ~IObjectWithSite() = default;
};

struct IInputObject : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IInputObject;
  virtual HRESULT UIActivateIO(BOOL activate, MSG* message) = 0;
  virtual HRESULT HasFocusIO() = 0;
  virtual HRESULT TranslateAcceleratorIO(MSG* message) = 0;

protected:
  ~IInputObject() = default;
};

// The band keeps the site's input-object site; it calls nothing on it.
struct IInputObjectSite : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IInputObjectSite;

protected:
  ~IInputObjectSite() = default;
};

struct IServiceProvider : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IServiceProvider;
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** object) = 0;

protected:
  ~IServiceProvider() = default;
};

// Asked for on the way to the site's service provider; nothing is called on it.
struct IOleCommandTarget : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOleCommandTarget;

protected:
  ~IOleCommandTarget() = default;
};
