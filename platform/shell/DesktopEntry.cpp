#include "platform/shell/DesktopEntry.h"

namespace ol::shell {

QString desktopExecArgument(const QString& argument) {
  // Two layers: the Exec quoting turns " ` $ \ into \" \` \$ \\, and the
  // string-value escaping then doubles every backslash of that.
  QString out = QStringLiteral("\"");
  for (QChar c : argument) {
    switch (c.unicode()) {
    case '"':
    case '`':
    case '$':
      out += QStringLiteral("\\\\") + c;
      break;
    case '\\':
      out += QStringLiteral("\\\\\\\\");
      break;
    case '%':
      out += QStringLiteral("%%");
      break;
    case '\t':
      out += QStringLiteral("\\t");
      break;
    case '\n':
      out += QStringLiteral("\\n");
      break;
    case '\r':
      out += QStringLiteral("\\r");
      break;
    default:
      out += c;
      break;
    }
  }
  return out + QLatin1Char('"');
}

} // namespace ol::shell
