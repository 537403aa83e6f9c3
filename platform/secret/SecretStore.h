// Remembered passwords: kept by the desktop's Secret Service (libsecret)
// rather than in a settings file. Where no Secret Service answers, or it
// refuses a password (the user cancelled its question), the password is
// remembered for the running program only.
//
// The Secret Service may ask the user first (to unlock a keyring, or to make
// one with a password of its own) and waits meanwhile: it is asked on a
// thread of its own, one request after another, and its answers come back
// on the thread of the object that asked. The running program's own copy
// answers at once.
#pragma once
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace ol::secret {

// Remembers `secret` under `key` for this run at once (an empty secret
// forgets it), and has the Secret Service keep it.
void store(const QString& key, const QString& label, const QString& secret);
// The secret remembered under `key`: given to `done` at once (before this
// returns) when this run knows it, else once the Secret Service has
// answered, on the thread of `receiver` and not when it has gone (nullopt:
// none is remembered).
void lookup(const QString& key, QObject* receiver, std::function<void(const std::optional<QString>&)> done);
void remove(const QString& key);

// The secret under `key` lasts for this run only: the Secret Service did
// not take it.
bool keptForThisRunOnly(const QString& key);
// The Secret Service's last answer was that it cannot keep anything (there
// is none, or it refused).
bool keyringRefuses();
// Has `changed` run on the thread of `receiver` after each answer of the
// Secret Service, while `receiver` lives.
void watch(QObject* receiver, std::function<void()> changed);

// Waits until the Secret Service has answered every request made so far,
// at most `timeoutMs`; whether it has. The answers' `done` calls are then
// posted but not yet run.
bool waitForKeyring(int timeoutMs);

} // namespace ol::secret
