/*
 * Writes a server's registry keys from a script and takes them away again. Registration walks the
 * script forwards, unregistration backwards, and both turn a registry exception into E_FAIL.
 */
#include "platform/com/Registrar.h"

#include <algorithm>

namespace ol::com {
namespace {
// Replaces in the map's name order over the whole text, so a later name inside an earlier value is
// replaced too: with %A% as x%B% and %B% as y, %A% gives xy.
QString replaced(QString data, const ScriptReplacements& replacements) {
  for (const auto& [name, value] : replacements)
    data.replace(name, value);
  return data;
}
} // namespace

HRESULT registerScript(const RegistryScript& script, const ScriptReplacements& replacements) {
  try {
    for (const RegistryScriptKey& key : script) {
      TRegistry reg;
      reg.SetRootKey(key.root);
      if (key.removal == KeyRemoval::ForceRemove) reg.DeleteKey(key.path);
      if (!reg.OpenKey(key.path, true)) return E_FAIL;
      for (const RegistryScriptValue& value : key.values)
        reg.WriteString(value.name, replaced(value.data, replacements));
    }
  } catch (const ERegistryException&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT unregisterScript(const RegistryScript& script) {
  try {
    // Children before their parents.
    for (auto it = script.rbegin(); it != script.rend(); ++it) {
      TRegistry reg;
      reg.SetRootKey(it->root);
      switch (it->removal) {
      case KeyRemoval::NoRemove:
        break;
      case KeyRemoval::ForceRemove:
        reg.DeleteKey(it->path);
        break;
      case KeyRemoval::Normal:
        // A sub-key the script doesn't name keeps its parent in place; a key that cannot be opened
        // is skipped.
        if (reg.OpenKeyReadOnly(it->path) && !reg.HasSubKeys()) {
          reg.CloseKey();
          reg.DeleteKey(it->path);
        }
        break;
      }
    }
  } catch (const ERegistryException&) {
    return E_FAIL;
  }
  return S_OK;
}

} // namespace ol::com
