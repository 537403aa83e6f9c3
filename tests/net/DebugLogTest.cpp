// The debug log's bytes, its size rule, what it hides, and the error texts.
#include "tests/net/NetFixture.h"

#include "base/uMiscUtils.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class DebugLog : public NetTest {
protected:
  void fillLog(qint64 size) {
    QDir().mkpath(QFileInfo(getDebugLogPath()).absolutePath());
    QFile file(getDebugLogPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(QByteArray(static_cast<qsizetype>(size), 'z'));
  }
};

} // namespace

TEST_F(DebugLog, AnEntryIsATimeStampAndTheTextWithEveryLineFeedWrittenAsCrLf) {
  LogDebugLine(QStringLiteral("first"));
  clock.tNow = clock.tNow.addSecs(3600 * 5);
  LogDebugLine(QStringLiteral("a\r\nb\nç"));
  EXPECT_EQ(debugLog(), QByteArray("\r\n9:05:07:\t first\r\n") + "\r\n14:05:07:\t a\r\r\nb\r\n" +
                            QStringLiteral("ç").toUtf8() + "\r\n");
}

TEST_F(DebugLog, AFileBeyondTheLimitIsEmptiedWhenTheCounterAllowsACheck) {
  fillLog(8000001);
  LogDebugLine(QStringLiteral("after"));
  EXPECT_EQ(debugLog(), QByteArray("\r\n9:05:07:\t after\r\n"));
  EXPECT_EQ(debugLogLineCounter(), 0);
  // After an emptying the size is looked at again only from the 21st line.
  fillLog(8000001);
  for (int i = 1; i <= 20; ++i)
    LogDebugLine(QStringLiteral("line %1").arg(i));
  EXPECT_GT(fileSizeOf(getDebugLogPath()), 8000001u);
  LogDebugLine(QStringLiteral("21st"));
  EXPECT_EQ(debugLog(), QByteArray("\r\n9:05:07:\t 21st\r\n"));
  // A file of exactly the limit is kept.
  fillLog(8000000 - debugLog().size());
  setDebugLogLineCounter(30);
  LogDebugLine(QStringLiteral("kept"));
  EXPECT_GT(fileSizeOf(getDebugLogPath()), 8000000u);
}

TEST_F(DebugLog, SecretValuesAreMaskedWhereverTheyStand) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Email=a%40b.c&Passwd=hunter2&service=lh2", "Email=a%40b.c&Passwd=***&service=lh2"},
      {"/rest/?method=x&auth_token=123-abc&api_sig=f00", "/rest/?method=x&auth_token=***&api_sig=***"},
      {"SID=s1\nLSID=s2\nAuth=s3\n", "SID=***\nLSID=***\nAuth=***\n"},
      {"Headers: Authorization: GoogleLogin auth=xyz\r\nX-Other: 1", "Headers: Authorization: ***\r\nX-Other: 1"},
      {"<rsp><auth><token>45-76</token><perms>write</perms></auth></rsp>",
       "<rsp><auth><token>***</token><perms>write</perms></auth></rsp>"},
      {"<user token=\"abc\" nsid=\"1\"/>", "<user token=\"***\" nsid=\"1\"/>"},
      {"{\"password\": \"pw\", \"user\": \"u\"}", "{\"password\": \"***\", \"user\": \"u\"}"},
      {"Connecting to: example.com", "Connecting to: example.com"},
      {"oauth_consumer_key=k1&oauth_signature=Zm9v%3D&oauth_nonce=7",
       "oauth_consumer_key=k1&oauth_signature=***&oauth_nonce=7"},
      {"Headers: X-Api-Key: 0123abcd\r\nAccept: */*", "Headers: X-Api-Key: ***\r\nAccept: */*"},
      {"Uri: /upload.php?key=0123abcd&public=yes", "Uri: /upload.php?key=***&public=yes"},
      {"Post data: key=k9&tags=a", "Post data: key=***&tags=a"},
      {"<login><user value=\"bob\"/><password value=\"pw1\"/></login>",
       "<login><user value=\"bob\"/><password value=\"***\"/></login>"},
      {"<password type='text' value='pw2'/>", "<password type='text' value=\"***\"/>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(maskSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(DebugLog, TheLoginOfAnAddressIsMaskedUpToItsLastAtWhateverItHolds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Uri: ftp://bob:s3cret@files.test:21/pics/a.png", "Uri: ftp://***@files.test:21/pics/a.png"},
      {"ftp://user:pa/ss@host/x", "ftp://***@host/x"},
      {"ftp://user:pa#ss@host/x", "ftp://***@host/x"},
      {"ftp://user:pa?ss@host/x", "ftp://***@host/x"},
      {"ftp://user:pa ss@host/x", "ftp://***@host/x"},
      {"ftp://user:a/b#c?d e@host:21/x", "ftp://***@host:21/x"},
      {"ftp://me@mail.test:pw@host/x", "ftp://***@host/x"},
      {"ftp://me@mail.test@host/x", "ftp://***@host/x"},
      {"ftp://anon@h/", "ftp://***@h/"},
      {"HTTPS://u:p%40w@h/", "HTTPS://***@h/"},
      {"http://bob:p@ss:w@rd@h/x?y=1 and ftp://anon@h/", "http://***@h/x?y=1 and ftp://***@h/"},
      {"<a href=\"http://h/\">ftp://u:p@h/</a>", "<a href=\"http://h/\">ftp://***@h/</a>"},
      // A password that looks like an address of its own.
      {"ftp://u:x://y@h/", "ftp://***@h/"},
      // Each line is an entry of its own.
      {"ftp://u:p@h/\r\nmail me@home", "ftp://***@h/\r\nmail me@home"},
      {"Uri: ftp://h:21/x", "Uri: ftp://h:21/x"},
      {"Connecting to: files.test", "Connecting to: files.test"},
      {"mail me@home: //x", "mail me@home: //x"},
      // The host a client connects to and the address it asks for, written
      // without a scheme.
      {"Connecting to: ssword@host", "Connecting to: ***@host"},
      {"\r\n----\r\nConnecting to: u:p@ss@files.test", "\r\n----\r\nConnecting to: ***@files.test"},
      {"Uri: u:p@h/x@y", "Uri: ***@h/x@y"},
      {"Uri: /a@b", "Uri: /a@b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(maskSecrets(QString::fromUtf8(c.in)).toStdString(), std::string(c.out));
  // Through the log itself.
  LogDebugLine(QStringLiteral("Uri: ftp://user:pa/ss@host/x"));
  EXPECT_FALSE(debugLog().contains("pa/ss")) << debugLog().constData();
  EXPECT_TRUE(debugLog().contains("Uri: ftp://***@host/x"));
}

// The failure's text shown to the user names it without the number a
// developer finds it by; the debug log keeps the number.
TEST_F(DebugLog, ErrorTextsNameTheFailureTheAddressAndTheCodesDescription) {
  SetLastError(12029);
  recordInetError(inetFailure("connect failed...", 329), QStringLiteral("host"), 80, protoHTTP, QString(), true);
  EXPECT_EQ(getLastW3Error(), QStringLiteral("connect failed...\r\n\r\nhttp://host:80\r\n\r\n[12029] - "
                                             "A connection with the server could not be established.\r\n"));
  EXPECT_EQ(debugLog(), QByteArray("\r\n9:05:07:\t *** Error ***\r\n") +
                            "\r\n9:05:07:\t http://host:80connect failed... (line 329)\r\n" + "\r\n9:05:07:\t " +
                            getLastW3Error().toUtf8().replace("\n", "\r\n") + "\r\n");

  recordInetError(_TInetException{0, QStringLiteral("unknown exception...")}, QStringLiteral("h"), 443, protoHTTPS,
                  QStringLiteral("/x"), false);
  EXPECT_EQ(getLastW3Error(), QStringLiteral("unknown exception...\r\n\r\nhttps://h:443/x\r\n\r\n[0] - The operation "
                                             "completed successfully.\r\n"));
  recordInetError(_TInetException{4242, QStringLiteral("odd")}, QStringLiteral("h"), 21, protoFTP, QStringLiteral("/f"),
                  false);
  EXPECT_EQ(getLastW3Error(), QStringLiteral("odd\r\n\r\nftp://h:21/f\r\n\r\n[4242] - "));
}
