// Splitting URLs and percent-encoding, on tables of cases.
#include "net/uInternetStatusForm.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
  const char* url;
  const char* scheme;
  const char* user;
  const char* password;
  const char* host;
  int port;
  const char* path;
};

} // namespace

TEST(ParseUrl, SplitsTheLoginAtTheAuthoritysLastAtAndTheRestByTheFirstDelimiters) {
  const UrlCase cases[] = {
      {"http://example.com", "http", "", "", "example.com", 80, "/"},
      {"https://h/x?y=1", "https", "", "", "h", 443, "/x?y=1"},
      {"ftp://u:p@h/dir/f.png", "ftp", "u", "p", "h", 21, "/dir/f.png"},
      {"HTTPS://h/", "HTTPS", "", "", "h", 80, "/"},
      {"h:8080/a", "http", "", "", "h", 8080, "/a"},
      {"http://h:/x", "http", "", "", "h", 0, "/x"},
      {"http://u@h/", "http", "", "", "h", 80, "/"},
      // An "@" of the path, the query or the fragment is no login's end.
      {"http://h/a@b", "http", "", "", "h", 80, "/a@b"},
      {"http://u:p@h/a@b", "http", "u", "p", "h", 80, "/a@b"},
      {"http://h/x?to=a@b#c@d", "http", "", "", "h", 80, "/x?to=a@b#c@d"},
      // The host and port end where the authority ends: a query or fragment
      // right after them goes with the request.
      {"https://up.example.com?key=abc", "https", "", "", "up.example.com", 443, "/?key=abc"},
      {"http://h:8080?x=1", "http", "", "", "h", 8080, "/?x=1"},
      {"http://u:p@h#top", "http", "u", "p", "h", 80, "/#top"},
      {"http://h:81#a/b", "http", "", "", "h", 81, "/#a/b"},
      {"http://h?a:1/b", "http", "", "", "h", 80, "/?a:1/b"},
      // The login ends at the authority's last "@", its first ":" parts
      // user from password, and both arrive percent-decoded.
      {"http://user:p@ssword@host/ok", "http", "user", "p@ssword", "host", 80, "/ok"},
      {"http://us%40er:p%40ss%20x@host:8080/ok", "http", "us@er", "p@ss x", "host", 8080, "/ok"},
      {"ftp://me@mail.test:a%2Fb%23c%3Fd%3A@h/x", "ftp", "me@mail.test", "a/b#c?d:", "h", 21, "/x"},
      {"http://u:pa:ss@h/", "http", "u", "pa:ss", "h", 80, "/"},
      {"http://u:%C3%A9%zz%4@h/", "http", "u", "\xC3\xA9%zz%4", "h", 80, "/"},
      {"http://h: 81x/", "http", "", "", "h", 81, "/"},
      {"http://h:-5/", "http", "", "", "h", -5, "/"},
      {"x:/", "x", "", "", "", 80, "/"},
      {"x:", "http", "", "", "x", 0, "/"},
      {"plainhost", "http", "", "", "plainhost", 80, "/"},
      {"ftp://:@h", "ftp", "", "", "h", 21, "/"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    QString scheme, user, password, host, path;
    int32_t port = -1;
    parseUrl(QString::fromLatin1(c.url), scheme, user, password, host, port, path);
    EXPECT_EQ(scheme, QString::fromLatin1(c.scheme));
    EXPECT_EQ(user, QString::fromUtf8(c.user));
    EXPECT_EQ(password, QString::fromUtf8(c.password));
    EXPECT_EQ(host, QString::fromLatin1(c.host));
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, QString::fromLatin1(c.path));
  }
}

TEST(ParseUrl, PartsLongerThan1023CharactersAreCut) {
  const QString longHost(3000, QLatin1Char('h')), longPath = QLatin1Char('/') + QString(3000, QLatin1Char('p'));
  QString scheme, user, password, host, path;
  int32_t port = 0;
  parseUrl(QStringLiteral("http://") + longHost + longPath, scheme, user, password, host, port, path);
  EXPECT_EQ(host, QString(1023, QLatin1Char('h')));
  EXPECT_EQ(path, longPath.left(1023));
  // So is a query that follows the host at once, its "/" counted.
  const QString longQuery = QLatin1Char('?') + QString(3000, QLatin1Char('q'));
  parseUrl(QStringLiteral("http://h") + longQuery, scheme, user, password, host, port, path);
  EXPECT_EQ(host, QStringLiteral("h"));
  EXPECT_EQ(path, (QLatin1Char('/') + longQuery).left(1023));
  // A NUL ends the URL as the end of the text would.
  parseUrl(QStringLiteral("http://a/b") + QChar(0) + QStringLiteral("c"), scheme, user, password, host, port, path);
  EXPECT_EQ(path, QStringLiteral("/b"));
}

TEST(UrlEncode, KeepsLettersDigitsAndSixMarksAndEncodesEveryOtherUtf8Byte) {
  const struct {
    QString text;
    const char* encoded;
  } cases[] = {
      {QStringLiteral("a b.c-d"), "a%20b%2ec%2dd"},
      {QStringLiteral("é"), "%c3%a9"},
      {QStringLiteral("\n"), "%0a"},
      {QStringLiteral("~!*()'"), "~!*()'"},
      {QStringLiteral("AZaz09"), "AZaz09"},
      {QStringLiteral("_@/?&=+%"), "%5f%40%2f%3f%26%3d%2b%25"},
      {QStringLiteral("☃"), "%e2%98%83"},
      {QString::fromUtf8("\xF0\x9F\x98\x80"), "%f0%9f%98%80"},
      {QString(QChar(0xD800)), "%ef%bf%bd"},
      {QString(), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(urlEncode(c.text), QString::fromLatin1(c.encoded)) << c.encoded;
}
