// The secrets the program remembers, as a test reads them back.
#pragma once
#include "platform/secret/SecretStore.h"
#include "tests/support/TestUtil.h"

#include <QObject>
#include <QString>
#include <optional>

namespace ol::test {

// The secret remembered under `key`, once the Secret Service has answered
// where it is asked: "<none>" when none is, "<no answer>" when it did not
// answer.
inline QString rememberedSecret(const QString& key) {
  std::optional<std::optional<QString>> answer;
  QObject receiver;
  secret::lookup(key, &receiver, [&](const std::optional<QString>& found) { answer = found; });
  if (!answer && !waitUntil([&] { return answer.has_value(); }, 30000)) return QStringLiteral("<no answer>");
  return answer->value_or(QStringLiteral("<none>"));
}

} // namespace ol::test
