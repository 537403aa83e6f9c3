// Remembered passwords: kept by the desktop's Secret Service (libsecret)
// rather than in a settings file. Where no Secret Service answers, a
// password is remembered for the running program only.
#pragma once
#include <QString>
#include <optional>

namespace ol::secret {

// Remembers `secret` under `key` (an empty secret forgets it). True when the
// Secret Service keeps it; false when it lasts for this run only.
bool store(const QString& key, const QString& label, const QString& secret);
// The secret remembered under `key`, if any.
std::optional<QString> lookup(const QString& key);
void remove(const QString& key);

} // namespace ol::secret
