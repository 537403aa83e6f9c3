// The add-in's own values in the current user's registry, under
// "Software\Ordelune for Firefox" and its "\IE" sub-key. Values of the same
// names that the core keeps live in its settings file and are not these.
#pragma once
#include "platform/win32/WinTypes.h"

#include <QString>

class SettingsStore {
public:
  // Sub-keys below the root.
  static const QString kRoot;
  static const QString kIE;

  // Creates the key when needed; a value that cannot be written is dropped.
  static void writeDword(const QString& subkey, const QString& name, DWORD value);
  // `defaultValue` when the key or the value is missing or not a number.
  static DWORD readDword(const QString& subkey, const QString& name, DWORD defaultValue);
  // The stored text when it fits a buffer of `bufferSize` bytes with its
  // terminating zero (8-bit text), else `defaultValue`.
  static QString readString(const QString& subkey, const QString& name, int bufferSize, const QString& defaultValue);
};

// The add-in's version as its file name carries it, "0.0" when it carries
// none; false after telling the user when the file name cannot be read.
bool getAddinVersion(QString& version);

// The seconds since 1970, by the clock in force.
DWORD currentTime();
