// The shell's "open": web addresses of the three schemes and existing local
// files go to the desktop, nothing else does.
#include "platform/shell/ShellApi.h"
#include "tests/support/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Stands in for the desktop: notes each address it is handed and returns whatever answer the test
// has set.
struct Opener final : ol::shell::UrlOpener {
  bool openUrl(const QUrl& url) override {
    opened << url.toString();
    return answer;
  }
  QStringList opened;
  bool answer = true;
};
} // namespace

TEST(ShellExecute, OpensWebAddressesAndLocalFilesOnly) {
  Opener opener;
  ol::shell::installUrlOpener(&opener);
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/debug.txt");
  ASSERT_TRUE(ol::test::writeFile(file, "log"));
  const struct {
    const char* verb;
    QString target;
    // 42 is the success value here; Windows callers take a result above 32 as success. A missing
    // file or an empty target gives SE_ERR_FNF, and the other refusals give SE_ERR_NOASSOC. A
    // file: address is refused even though a plain path to an existing file is opened.
    intptr_t result;
    QString opened;
  } cases[] = {
      {"open", QStringLiteral("https://example.com/a?b=c"), 42, QStringLiteral("https://example.com/a?b=c")},
      {"open", QStringLiteral("HTTP://example.com/"), 42, QStringLiteral("http://example.com/")},
      {"", QStringLiteral("ftp://files.example/x"), 42, QStringLiteral("ftp://files.example/x")},
      {"open", file, 42, QUrl::fromLocalFile(file).toString()},
      {"open", dir.path() + QStringLiteral("/missing.txt"), SE_ERR_FNF, QString()},
      {"open", QStringLiteral("file:///etc/passwd"), SE_ERR_NOASSOC, QString()},
      {"open", QStringLiteral("javascript:alert(1)"), SE_ERR_NOASSOC, QString()},
      {"open", QStringLiteral("https://"), SE_ERR_NOASSOC, QString()},
      {"open", QStringLiteral("relative/path"), SE_ERR_NOASSOC, QString()},
      {"print", QStringLiteral("https://example.com/"), SE_ERR_NOASSOC, QString()},
      {"open", QString(), SE_ERR_FNF, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    // One opener serves all rows, so the list is emptied to keep an earlier row's address out of
    // this comparison.
    opener.opened.clear();
    EXPECT_EQ(ShellExecute(nullptr, QString::fromLatin1(c.verb), c.target, QString(), QString(), SW_SHOWNORMAL),
              c.result);
    EXPECT_EQ(opener.opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
  }
  // An address of a permitted kind still fails when the desktop turns it down.
  opener.answer = false;
  EXPECT_EQ(ShellExecute(nullptr, QStringLiteral("open"), QStringLiteral("https://example.com/"), QString(), QString(),
                         SW_SHOWNORMAL),
            SE_ERR_NOASSOC);
  ol::shell::installUrlOpener(nullptr);
}
