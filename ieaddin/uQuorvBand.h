// The band object the browser creates for each of its windows, and the
// container window that holds the band's toolbar.
#pragma once
#include "ieaddin/uBandToolbar.h"
#include "platform/com/DeskBand.h"
#include "platform/com/WebBrowser.h"

#include <memory>

inline constexpr IID IID_IQuorvBand{0x9E14B6A2, 0x38C7, 0x4D05, {0xB5, 0xF9, 0x21, 0xAC, 0x6E, 0x80, 0xD4, 0x73}};

// The band's own dual interface; it has no members of its own.
struct IQuorvBand : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IQuorvBand;

protected:
  ~IQuorvBand() = default;
};

// A child window of the site's window that holds the toolbar.
class BandContainer {
public:
  // The window exists when hWnd is set.
  BandContainer(HWND parent, const RECT& rect, HINSTANCE instance);
  // Destroys the window when it still exists, then the toolbar.
  ~BandContainer();
  BandContainer(const BandContainer&) = delete;
  BandContainer& operator=(const BandContainer&) = delete;

  static QString className();
  static void unregisterClass(HINSTANCE instance);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

  HWND hWnd = nullptr;
  std::unique_ptr<BandToolbar> pToolbar;

private:
  HINSTANCE hInstance;
};

class QuorvBand final
    : public ol::com::ComObject<IDeskBand, IObjectWithSite, IInputObject, ol::com::NoMembersDispatch<IQuorvBand>> {
public:
  QuorvBand();

  // IOleWindow
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL enterMode) override;
  // IDockingWindow
  HRESULT ShowDW(BOOL show) override;
  HRESULT CloseDW(DWORD reserved) override;
  HRESULT ResizeBorderDW(const RECT* border, IUnknown* site, BOOL reserved) override;
  // IDeskBand
  HRESULT GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO* info) override;
  // IObjectWithSite
  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID iid, void** site) override;
  // IInputObject
  HRESULT UIActivateIO(BOOL activate, MSG* message) override;
  HRESULT HasFocusIO() override;
  HRESULT TranslateAcceleratorIO(MSG* message) override;

  BandToolbar* toolbar() const { return pContainer ? pContainer->pToolbar.get() : nullptr; }

private:
  ~QuorvBand() override;

  std::unique_ptr<BandContainer> pContainer;
  DWORD dwBandId = 0;
  DWORD dwViewMode = 0;
  bool bShow = false;
  bool bContextHelp = false;
  HWND hParent = nullptr;
  ol::com::ComPtr<IInputObjectSite> pSite;
};

// Makes QuorvBand objects.
class QuorvBandFactory final : public ol::com::ComObject<IClassFactory> {
public:
  QuorvBandFactory();
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

private:
  ~QuorvBandFactory() override;
};
