// The registry as the system uses it, kept per user in files: one file per
// hive (classes root, current user, local machine) in a folder of the
// user's configuration, which tests point elsewhere. Every write reaches its
// file at once, as registry writes reach the registry.
//
// Where a key means something to the desktop, the write is mirrored there:
// a value of the current user's Run key becomes an XDG autostart entry of
// the same name, and deleting the value removes the entry.
#pragma once
#include "platform/vcl/SysUtils.h"

class TStringList;

#include <QString>
#include <cstdint>
#include <memory>

struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

class ERegistryException : public Exception {
public:
  using Exception::Exception;
};

// VCL's registry object: a root key, one open key at a time, typed values.
// Key paths are separated by "\" and compared without regard to case; a
// leading "\" is allowed.
class TRegistry {
public:
  TRegistry();
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return hRoot; }
  void SetRootKey(HKEY root);

  // Opens the key for reading and writing; a missing key is made only with
  // canCreate. False when it does not exist (or is not a hive key).
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey();
  QString CurrentPath() const { return strCurrent; }

  bool KeyExists(const QString& key) const;
  bool ValueExists(const QString& name) const;
  // A missing value reads as an empty string; "" names the default value.
  QString ReadString(const QString& name) const;
  // Throws ERegistryException without a key open for writing, or when the
  // hive's file cannot be written.
  void WriteString(const QString& name, const QString& value);
  // Throws ERegistryException when the value is missing or not a number.
  int ReadInteger(const QString& name) const;
  void WriteInteger(const QString& name, int value);
  // False when there was no such value.
  bool DeleteValue(const QString& name);
  // Removes the key with its sub-keys and values; false when it was absent.
  bool DeleteKey(const QString& key);
  // The open key's direct sub-keys and its value names ("" for the default
  // value), in no particular order.
  bool HasSubKeys() const;
  void GetKeyNames(TStringList& names) const;
  void GetValueNames(TStringList& names) const;

private:
  QString absolute(const QString& key) const;
  void mirror(const QString& name);

  HKEY hRoot;
  QString strCurrent; // normalised, no leading "\"; empty when none is open
  bool bOpen = false;
  bool bReadOnly = false;
};

namespace ol::win {
// The folder that holds the hive files; empty restores the default
// ($XDG_CONFIG_HOME/ordelune-registry).
void setRegistryFolder(const QString& folder);
QString registryFolder();
} // namespace ol::win
