// The one helper of the process: a hidden window that loads the core on
// first need, makes every call into it, receives the core's callbacks and
// talks to the bands only through window messages.
//
// The helper's "thread" is a message queue on the user-interface thread,
// which the core and the browser's windows share: requests that bands post
// wait until the helper is not inside a call into the core, sent requests
// are direct calls. The helper ends when its last band goes (shutting the
// core down itself, once no call into it is under way); the next band then
// gets a new one. The timed update check runs on its timer 1.
#pragma once
#include "ieaddin/uCoreLink.h"
#include "platform/win32/WindowMessages.h"

#include <memory>
#include <vector>

// Band to helper; wParam is the band's window.
constexpr UINT WM_HELPER_GET_BITMAP_DC = WM_USER + 1;    // sent, lParam BitmapRequest*
constexpr UINT WM_HELPER_CAPTURE_DONE = WM_USER + 2;     // posted, lParam CaptureRecord*
constexpr UINT WM_HELPER_OPEN_FILE = WM_USER + 3;        // posted
constexpr UINT WM_HELPER_OPEN_CLIPBOARD = WM_USER + 4;   // posted
constexpr UINT WM_HELPER_RESUME_EDITING = WM_USER + 5;   // posted
constexpr UINT WM_HELPER_OPEN_SETTINGS = WM_USER + 6;    // posted
constexpr UINT WM_HELPER_REGISTER_BAND = WM_USER + 8;    // sent
constexpr UINT WM_HELPER_UNREGISTER_BAND = WM_USER + 9;  // sent
constexpr UINT WM_HELPER_CAPTURE_OPTIONS = WM_USER + 10; // posted
constexpr UINT WM_HELPER_CHECK_UPDATE = WM_USER + 11;    // posted

// Helper to band.
constexpr UINT WM_BAND_SET_FLAGS = WM_USER + 101;    // sent, wParam the helper, lParam const HelperFlags*
constexpr UINT WM_BAND_ENABLE = WM_USER + 102;       // sent, lParam 0 or 1
constexpr UINT WM_BAND_OPEN_URL = WM_USER + 103;     // posted, wParam the helper, lParam BSTR the band frees
constexpr UINT WM_BAND_SET_UPDATING = WM_USER + 104; // sent, lParam 1 or 0

// The helper's update timer.
constexpr UINT_PTR kUpdateTimer = 1;
constexpr UINT kFirstUpdateCheckMs = 60000;
constexpr UINT kUpdateCheckMs = 3600000;
// A timed check runs when the last one is more than a day away.
constexpr int64_t kUpdateCheckPeriod = 86400;

enum TCaptureKind { ckVisible = 0, ckEntirePage = 1, ckBrowserWindow = 2 };

// A finished capture, allocated by the band and freed by the helper with its
// two strings.
struct CaptureRecord {
  int32_t action;
  int32_t kind;
  BSTR URL;
  BSTR title;
};

// The request for a capture bitmap's device context; each word is
// pointer-sized.
struct BitmapRequest {
  HDC* pDC;
  intptr_t nWidth;
  intptr_t nHeight;
};

// What WM_BAND_SET_FLAGS hands a band.
struct HelperFlags {
  bool bResumeEnabled = false;
};

class HelperWindow {
public:
  static const QString kClassName;

  // A new band: registers it with the process's helper, or makes the helper
  // for it. The helper is made and published under a guard; it stays the
  // process's helper until it has ended.
  static void registerBand(HINSTANCE instance, HWND band);
  // The band goes.
  static void unregisterBand(HWND band);
  static HelperWindow* current();
  // The add-in goes: ends every helper (shutting the core down) and takes
  // away the window class.
  static void teardown(HINSTANCE instance);

  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The core's callbacks.
  void onCoreCallback(const char* command, const char16_t* argument);
  void sendFlags(HWND band);
  void sendFlagsToAll();
  void enableBands(bool enable);
  void setBandsUpdating(bool updating);
  bool isUpdateCheckOn();

  int nBands = 1;
  HINSTANCE hInstance;
  std::unique_ptr<CoreLink> pCoreLink;
  std::vector<HWND> vBands;
  HelperFlags strFlags;
  HWND pLastBand;
  HWND hWnd = nullptr;

private:
  HelperWindow(HINSTANCE instance, HWND firstBand);
  ~HelperWindow();
  bool createWindow();
  void ensureCoreLink();
  // The frame of a command: disable the bands, make the call, enable them.
  template <typename F> void runCommand(WPARAM band, bool becomesLast, F call);
  void deliver(WPARAM band, CaptureRecord* record);
  void onUpdateTimer();
  void checkForUpdateManually();
  void addBand(HWND band);
  void removeBand(HWND band);
  // Shuts the core down, destroys the window and deletes the helper.
  void end();

  // The last band went and the helper ends once it is idle; a band that
  // registers meanwhile keeps it.
  bool bEnding = false;
};
