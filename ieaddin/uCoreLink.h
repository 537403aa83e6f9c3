// The helper's link to the core library: finds it beside the add-in, loads
// and binds it, wraps each host command, and unloads it. The interface block
// and the core's module handle belong to the module: one core at a time.
//
// Every command does nothing and answers false (or no device context) while
// the core is not loaded; a core that failed to load is not tried again by
// the same link.
#pragma once
#include "app/uDLLMain.h"
#include "platform/com/Com.h"
#include "platform/win32/Gdi.h"

#include <QString>

class HelperWindow;

class CoreLink {
public:
  // Loads the core at once.
  explicit CoreLink(HelperWindow* helper);
  ~CoreLink();
  CoreLink(const CoreLink&) = delete;
  CoreLink& operator=(const CoreLink&) = delete;

  bool load();
  // Shuts the core down and frees it.
  void unload();
  bool isLoaded() const { return bLoaded; }

  HDC getBitmapDC(int width, int height);
  void deliverCapture(bool visibleOnly, BSTR url, BSTR title, int action);
  bool captureBrowser(BSTR url, BSTR title, int action);
  bool showCaptureOptions();
  bool openSettings();
  bool resumeEditing();
  void openFile();
  void openFromClipboard();
  bool isUpdateAvailable(bool silent, const QString& version);
  // Asks the core for a newer add-in, lets it download the package and runs
  // the package's installer; true when the installer reported success.
  bool installUpdate(bool silent);

  HelperWindow* pHelper;

private:
  bool execute(const char16_t* command, uintptr_t a1 = 0, uintptr_t a2 = 0, uintptr_t a3 = 0);
  bool loadLibrary(const QString& path);
  bool bLoaded = false;
};

// The callback the add-in hands to the core: on to the helper of the link
// that bound the core, or nowhere.
void hostCallback(const char* command, const char16_t* argument);
