// Records the assertions that fail while it lives (they still raise "skip").
#pragma once
#include "base/uAssert.h"

#include <QStringList>

namespace ol::test {

class AssertionLog {
public:
  AssertionLog() {
    ol::setAssertionTarget([this](const char* expression, int, const char* unit) {
      expressions.push_back(QString::fromLatin1(expression));
      units.push_back(QString::fromLatin1(unit));
    });
  }
  ~AssertionLog() { ol::setAssertionTarget({}); }
  AssertionLog(const AssertionLog&) = delete;
  AssertionLog& operator=(const AssertionLog&) = delete;

  // The last failed assertion's condition text and unit ("" when none failed).
  QString expression() const { return expressions.isEmpty() ? QString() : expressions.back(); }
  QString unit() const { return units.isEmpty() ? QString() : units.back(); }

  QStringList expressions, units;
};

} // namespace ol::test
