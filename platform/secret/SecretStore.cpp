#include "platform/secret/SecretStore.h"

#include "platform/secret/SecretStoreNative.h"

#include <QMutex>
#include <QMutexLocker>
#include <map>

namespace ol::secret {
namespace {

QMutex gLock;
// Secrets the Secret Service could not take, for this run only.
std::map<QString, QString>& memory() {
  static std::map<QString, QString> secrets;
  return secrets;
}

} // namespace

bool store(const QString& key, const QString& label, const QString& secret) {
  if (secret.isEmpty()) {
    remove(key);
    return true;
  }
  const bool kept = native::store(key.toStdString(), label.toStdString(), secret.toStdString()) == native::Result::Ok;
  QMutexLocker lock(&gLock);
  if (kept)
    memory().erase(key);
  else
    memory()[key] = secret;
  return kept;
}

std::optional<QString> lookup(const QString& key) {
  {
    QMutexLocker lock(&gLock);
    const auto it = memory().find(key);
    if (it != memory().end()) return it->second;
  }
  std::string secret;
  if (native::lookup(key.toStdString(), secret) == native::Result::Ok) return QString::fromStdString(secret);
  return std::nullopt;
}

void remove(const QString& key) {
  {
    QMutexLocker lock(&gLock);
    memory().erase(key);
  }
  native::clear(key.toStdString());
}

} // namespace ol::secret
