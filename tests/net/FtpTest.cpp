// FTP uploads against a pyftpdlib server on 127.0.0.1: login at connect,
// files stored byte for byte in 2048-byte pieces over the logged-in
// connection, and the failures the caller sees.
#include "tests/net/NetFixture.h"

#include "tests/support/TestUtil.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Starts a Python FTP server on a temporary folder for each test and sends QBuffer streams to it
// through a W3Client. An upload can then be seen from several sides: the byte count that
// ftpPutStream returns, the file that stored() reads back from the folder, and the commands the
// server printed. Failures are read from getLastW3Error(), whose text a later failure replaces, so
// a check has to follow its own step directly.
const QString kAgent = QStringLiteral("Mozilla/4.0 (compatible; )");

class Ftp : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    // The folder comes first because its path is a start argument of the server. A failed ASSERT
    // in SetUp keeps the test body from running without either of them.
    ASSERT_TRUE(root.isValid());
    server = std::make_unique<PyServer>(QStringLiteral("ftp_server.py"),
                                        QStringList{QStringLiteral("--root"), root.path()}, 60);
    ASSERT_TRUE(server->started()) << server->errorText().toStdString();
  }
  QString ftpUrl(const QString& credentials = QStringLiteral("user:secret@")) const {
    // arg() fills in the port before the strings are joined, so a percent sign in the credentials
    // is not taken for a place marker.
    return QStringLiteral("ftp://") + credentials + QStringLiteral("127.0.0.1:%1/").arg(server->port());
  }
  QByteArray stored(const QString& name) const { return readFile(root.filePath(name)); }
  // The commands the server received, in order (the password as "***").
  QStringList commands() {
    QStringList out;
    for (const QString& line : server->lines(1000, 300))
      if (line.startsWith(QStringLiteral("CMD "))) out << line.mid(4).trimmed();
    return out;
  }

  // Declared before the server and so destroyed after it: the server object is gone when the
  // folder is removed.
  QTemporaryDir root;
  std::unique_ptr<PyServer> server;
};

// Gives repeatable bytes: index 13 holds 91 + 1 = 92, index 40 holds 280 + 3 = 283, kept as 27.
// The i / 13 term stretches the repeat from 256 to 3328 bytes, so pieces of 2048 bytes that are
// lost, doubled or swapped change the data.
QByteArray sample(int size) {
  QByteArray data(size, '\0');
  for (int i = 0; i < size; ++i)
    data[i] = static_cast<char>((i * 7 + i / 13) & 0xFF);
  return data;
}

} // namespace

TEST_F(Ftp, TwoFilesGoOverOneLoginInBinaryAndAsciiPiecesOf2048Bytes) {
  std::vector<DWORD> pieces;
  // The observer is still set during the second upload and would add that one's pieces too, hence
  // the comparison before it starts.
  ol::inet::setWriteObserver([&](DWORD n) { pieces.push_back(n); });
  W3Client client(false);
  ASSERT_TRUE(client.connect(ftpUrl(), QString(), QString(), kAgent, true)) << getLastW3Error().toStdString();
  EXPECT_EQ(client.nProtocol, protoFTP);
  const QByteArray binary = sample(5000);
  QBuffer first;
  first.setData(binary);
  first.open(QIODevice::ReadOnly);
  first.seek(first.size()); // a stream at its end is still sent from its start
  EXPECT_EQ(client.ftpPutStream(QStringLiteral("first.bin"), first, false), 5000u);
  EXPECT_EQ(pieces, (std::vector<DWORD>{2048, 2048, 904}));
  EXPECT_EQ(stored(QStringLiteral("first.bin")), binary);

  QBuffer text;
  text.setData("line one\r\nline two\r\n");
  text.open(QIODevice::ReadOnly);
  EXPECT_EQ(client.ftpPutStream(QStringLiteral("/second.txt"), text, true), 20u);
  // The text's lines already end in CR LF, the line end of an ASCII transfer.
  EXPECT_EQ(stored(QStringLiteral("second.txt")), QByteArray("line one\r\nline two\r\n"));
  EXPECT_FALSE(isInetHandleOpen(client.hRequest));

  const QStringList seen = commands();
  EXPECT_EQ(seen.count(QStringLiteral("USER user")), 1);
  EXPECT_EQ(seen.count(QStringLiteral("PASS ***")), 1);
  const qsizetype storFirst = seen.indexOf(QStringLiteral("STOR first.bin"));
  const qsizetype storSecond = seen.indexOf(QStringLiteral("STOR /second.txt"));
  ASSERT_GE(storFirst, 0);
  ASSERT_GT(storSecond, storFirst);
  EXPECT_EQ(seen.lastIndexOf(QStringLiteral("TYPE I"), storFirst) >= 0, true);
  EXPECT_GT(seen.lastIndexOf(QStringLiteral("TYPE A"), storSecond), storFirst);
  EXPECT_TRUE(seen.contains(QStringLiteral("PASV")));
}

// The last argument of connect selects the mode. With false the client announces its own address
// with PORT and the server opens the data connection, so no PASV is sent. PORT writes the address
// with commas, followed by the port as two numbers.
TEST_F(Ftp, ActiveModeStoresTheSameBytes) {
  W3Client client(false);
  ASSERT_TRUE(client.connect(ftpUrl(), QString(), QString(), kAgent, false)) << getLastW3Error().toStdString();
  const QByteArray data = sample(70000);
  QBuffer stream;
  stream.setData(data);
  stream.open(QIODevice::ReadOnly);
  EXPECT_EQ(client.ftpPutStream(QStringLiteral("active.bin"), stream, false), 70000u);
  EXPECT_EQ(stored(QStringLiteral("active.bin")), data);
  const QStringList seen = commands();
  EXPECT_FALSE(seen.contains(QStringLiteral("PASV")));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                          [](const QString& c) { return c.startsWith(QStringLiteral("PORT 127,0,0,1,")); }));
}

// A result of 0 stands for an empty upload as well as a failed one, so the file on the server and
// the log of the verbose client have to tell the two apart.
TEST_F(Ftp, AnEmptyStreamStoresAnEmptyFileAndReportsNothingStored) {
  W3Client client(true);
  ASSERT_TRUE(client.connect(ftpUrl(), QString(), QString(), kAgent, true));
  QBuffer empty;
  empty.open(QIODevice::ReadOnly);
  EXPECT_EQ(client.ftpPutStream(QStringLiteral("empty.bin"), empty, false), 0u);
  EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("empty.bin"))));
  EXPECT_EQ(stored(QStringLiteral("empty.bin")), QByteArray());
  const QByteArray log = debugLog();
  EXPECT_TRUE(log.contains("Uri: empty.bin"));
  EXPECT_TRUE(log.contains("Stream size: 0"));
  EXPECT_FALSE(log.contains("FTP put complete"));
}

TEST_F(Ftp, AFolderThatDoesNotExistFailsWithTheServersReplyAndTheClientGoesOn) {
  W3Client client(false);
  ASSERT_TRUE(client.connect(ftpUrl(), QString(), QString(), kAgent, true));
  QBuffer stream;
  stream.setData("data");
  stream.open(QIODevice::ReadOnly);
  EXPECT_EQ(client.ftpPutStream(QStringLiteral("missing/f.png"), stream, false), 0u);
  const QString error = getLastW3Error();
  // The port and the given name are joined as they are: port 2121 and missing/f.png read
  // 2121missing/f.png.
  EXPECT_TRUE(error.startsWith(
      QStringLiteral("request failed...\r\n\r\nftp://127.0.0.1:%1missing/f.png\r\n\r\n[12003] - ")
          .arg(server->port())))
      << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("\r\n550 ")));
  // The refused STOR leaves the login usable, and the same stream is sent again from its start.
  EXPECT_EQ(client.ftpPutStream(QStringLiteral("there.png"), stream, false), 4u);
  EXPECT_EQ(stored(QStringLiteral("there.png")), QByteArray("data"));
}

TEST_F(Ftp, ARefusedLoginFailsTheConnectWithTheServersReply) {
  W3Client client(false);
  EXPECT_FALSE(client.connect(ftpUrl(QStringLiteral("user:wrong@")), QString(), QString(), kAgent, true));
  const QString error = getLastW3Error();
  EXPECT_TRUE(error.startsWith(
      QStringLiteral("connect failed...\r\n\r\nftp://127.0.0.1:%1\r\n\r\n[12003] - ").arg(server->port())))
      << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("\r\n530 ")));
  EXPECT_FALSE(isInetHandleOpen(client.hSession));
  // A client whose connection failed stores nothing.
  QBuffer stream;
  stream.setData("x");
  stream.open(QIODevice::ReadOnly);
  EXPECT_EQ(client.ftpPutStream(QStringLiteral("x.bin"), stream, false), 0u);
  EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("connection failed")));
}

TEST_F(Ftp, ARefusedConnectionFailsTheConnect) {
  // The port is read first, because reset() destroys the server object that knows it.
  const int port = server->port();
  server.reset();
  W3Client client(false);
  EXPECT_FALSE(client.connect(QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(port), QString(), QString(), kAgent, true));
  EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("connect failed...")));
  EXPECT_TRUE(getLastW3Error().contains(QStringLiteral("[12029] - ")));
}

TEST_F(Ftp, AStepOnAClientWhoseConnectionFailedNamesThatConnectionAndItsError) {
  const int port = server->port();
  struct Case {
    QString url;
    bool stopServer;
    QString code; // of the failed connection
  };
  // The case that needs a running server comes first, because the second one stops it for good.
  // Both URLs are built here, while server->port() can still be asked.
  const Case cases[] = {
      {ftpUrl(QStringLiteral("user:wrong@")), false, QStringLiteral("[12003] - ")},
      {QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(port), true,
       QStringLiteral("[12029] - A connection with the server could not be established.\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    if (c.stopServer) server.reset();
    W3Client client(false);
    EXPECT_FALSE(client.connect(c.url, QString(), QString(), kAgent, true));
    // Whatever failed last on this thread is not the client's error.
    SetLastError(ERROR_ACCESS_DENIED);
    QBuffer stream;
    stream.setData("x");
    stream.open(QIODevice::ReadOnly);
    EXPECT_EQ(client.ftpPutStream(QStringLiteral("x.bin"), stream, false), 0u);
    // Had the upload reported the thread's last error, the text would show [5] and not the code of
    // the failed connection.
    const QString error = getLastW3Error();
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("connection failed\r\n\r\nftp://127.0.0.1:%1x.bin\r\n\r\n").arg(port) + c.code))
        << error.toStdString();
  }

  // An HTTP client refused at its connection reports the same way.
  W3Client unknown(false);
  EXPECT_FALSE(unknown.connect(QStringLiteral("gopher://h:70/x"), QString(), QString(), kAgent, true));
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(unknown.request(QString(), 0));
  EXPECT_EQ(getLastW3Error(), QStringLiteral("handle not opened...\r\n\r\nhttp://h:70/x\r\n\r\n"
                                             "[12006] - The URL does not use a recognized protocol.\r\n"));
}
