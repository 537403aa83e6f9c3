// The add-in library: an in-process server of one class, the toolbar band
// QuorvBand, with its self-registration and two entry points for
// installers.
//
// Exports: DllCanUnloadNow, DllGetClassObject, DllRegisterServer,
// DllUnregisterServer, runAndWait, showIEToolbar. No exception leaves them.
#pragma once
#include "platform/com/Com.h"
#include "platform/com/Registrar.h"

#define VKADDIN_EXPORT extern "C" __attribute__((visibility("default")))

inline constexpr CLSID CLSID_QuorvBand{0x3B7F21C4, 0x5E90, 0x4a6d, {0x8C, 0x13, 0xF0, 0x4A, 0x92, 0xD6, 0xB7, 0xE5}};

// The class identifier as the registry script writes it.
extern const QString kQuorvBandClsid;
// The type library identifier the script writes under the class (not the
// library's own).
extern const QString kQuorvBandTypeLib;

// The registry script: the two ProgIDs, the class with its server, and the
// browser's toolbar list.
const ol::com::RegistryScript& quorvBandScript();

// Objects and server locks alive; the library may go at 0.
void lockModule();
void unlockModule();

VKADDIN_EXPORT HRESULT DllCanUnloadNow();
VKADDIN_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
VKADDIN_EXPORT HRESULT DllRegisterServer();
VKADDIN_EXPORT HRESULT DllUnregisterServer();
// Starts `file` hidden with the parameters "\"<argument>\"" and waits for it
// to end; nothing when it cannot be started.
VKADDIN_EXPORT void runAndWait(const char* file, const char* argument);
// Asks a browser started for the purpose to show the band, and quits it.
VKADDIN_EXPORT void showIEToolbar();
