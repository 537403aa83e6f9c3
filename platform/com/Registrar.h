// Self-registration from a registry script held as data: the keys a server
// writes when it registers and takes away when it unregisters.
//
// Keys come parents first. On unregistration a NoRemove key stays with all
// its values; a ForceRemove key goes with everything below it (and is made
// afresh on registration); any other key goes when nothing is left below it
// once its own sub-keys have been handled.
#pragma once
#include "platform/win32/Registry.h"
#include "platform/win32/WinTypes.h"

#include <QString>
#include <map>
#include <vector>

namespace ol::com {

enum class KeyRemoval { Normal, NoRemove, ForceRemove };

struct RegistryScriptValue {
  QString name; // "" is the key's default value
  QString data; // may hold replacement names such as "%MODULE%"
};

struct RegistryScriptKey {
  HKEY root;
  QString path;
  KeyRemoval removal = KeyRemoval::Normal;
  std::vector<RegistryScriptValue> values;
};

using RegistryScript = std::vector<RegistryScriptKey>;
using ScriptReplacements = std::map<QString, QString>;

// S_OK, or E_FAIL when a key or value could not be written.
HRESULT registerScript(const RegistryScript& script, const ScriptReplacements& replacements);
// S_OK; keys already gone are no error.
HRESULT unregisterScript(const RegistryScript& script);

} // namespace ol::com
