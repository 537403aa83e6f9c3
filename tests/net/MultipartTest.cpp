// Multipart POST bodies byte for byte, parsed back by the server, and the
// content types chosen by file name.
#include "tests/net/NetFixture.h"

#include "base/uMiscUtils.h"
#include "platform/win32/CRandom.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

const QString kAgent = QStringLiteral("Mozilla/4.0 (compatible; )");

// Tests that compare whole bodies must know the random boundary beforehand, so this fixture
// predicts it from a seed.
class Multipart : public NetTest {
protected:
  // The boundary the next request gets, with the generator seeded.
  QByteArray nextBoundary(unsigned seed) {
    // The first seeding is for the boundary returned to the test. The second rewinds the generator
    // so that the request draws the same letters. Any other draw between this call and the request
    // would shift the boundary and break the byte comparison.
    ol::crt::srand(seed);
    const QByteArray boundary = MakeBoundary().toLatin1();
    ol::crt::srand(seed);
    return boundary;
  }
};

// Returns a read-only stream standing at its end, not its start. A client that read from the
// current position would send an empty part, so the tests using it also show that the whole stream
// is sent wherever it stands. The data is set before opening because QBuffer does not accept new
// data while open.
std::unique_ptr<TStream> memoryStream(const QByteArray& bytes) {
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  buffer->seek(buffer->size());
  return buffer;
}

// Lowercase hex, the form in which the server's part records are compared.
QString sha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST_F(Multipart, TheBoundaryIsTenHyphensAndFortyLettersNewForEveryRequest) {
  const QString a = MakeBoundary(), b = MakeBoundary();
  EXPECT_NE(a, b);
  for (const QString& boundary : {a, b}) {
    // 10 hyphens and 40 letters make 50. The size is asserted first so that the loop below is
    // known to look at exactly 40 characters.
    ASSERT_EQ(boundary.size(), 50);
    EXPECT_TRUE(boundary.startsWith(QStringLiteral("----------")));
    // Compared with the ASCII ranges, since a general letter test would also accept characters
    // such as é.
    for (QChar ch : boundary.mid(10))
      EXPECT_TRUE((ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) ||
                  (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')));
  }
}

// Sends three requests through one client: one text part, no parts, then text and file together.
// The expected bodies are built by hand from the predicted boundaries, and the recorded requests
// are read at the end in sending order.
TEST_F(Multipart, FormDataBodiesAreExactlyAsLaidOut) {
  auto server = startHttp();
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/up")), QString(), QString(), kAgent, true));

  // Taken right before the request that will use it; each of the three requests draws a boundary
  // of its own, hence a new seed for each.
  QByteArray b = nextBoundary(7);
  client.addArgument(QStringLiteral("key"), QStringLiteral("abc"));
  ASSERT_TRUE(client.request(QString(), 2)) << getLastW3Error().toStdString();
  const QByteArray one = "--" + b + "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nabc\r\n--" + b + "--\r\n";
  ASSERT_EQ(one.size(), 161);

  QByteArray b2 = nextBoundary(8);
  // Drops the key argument, so the second body has no parts and is just the closing delimiter: 2 +
  // 50 + 4 = 56 bytes.
  client.clearArguments();
  ASSERT_TRUE(client.request(QString(), 2));
  const QByteArray none = "--" + b2 + "--\r\n";

  QByteArray b3 = nextBoundary(9);
  client.addArgument(QStringLiteral("title"), QStringLiteral("Grüße ☃"));
  // Only the part after the last backslash may reach the server as the file name, and it goes out
  // as UTF-8. The .png ending picks the part's content type; the text part beside it has no
  // content type line.
  client.addStreamArgument(QStringLiteral("file"), memoryStream("PNGDATA"), QStringLiteral("C:\\shots\\über.png"));
  ASSERT_TRUE(client.request(QString(), 2));
  const QByteArray mixed =
      "--" + b3 + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\n" + QStringLiteral("Grüße ☃").toUtf8() +
      "\r\n--" + b3 + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
      QStringLiteral("über.png").toUtf8() + "\"\r\nContent-Type: image/png\r\n\r\nPNGDATA\r\n--" + b3 + "--\r\n";

  const auto seen = requests(*server, 3);
  // Asserted rather than expected, because indexing a shorter vector below would be undefined.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].baBodyHead, one);
  EXPECT_EQ(seen[0].header(QStringLiteral("Content-Type")),
            QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(b));
  EXPECT_EQ(seen[0].header(QStringLiteral("Content-Length")), QStringLiteral("161"));
  EXPECT_EQ(seen[0].strLine, QStringLiteral("POST /up HTTP/1.0"));
  EXPECT_EQ(seen[0].header(QStringLiteral("Accept")), QStringLiteral("*/*"));
  EXPECT_EQ(seen[0].headerCount(QStringLiteral("Expect")), 0);
  EXPECT_EQ(seen[1].baBodyHead, none);
  EXPECT_EQ(none.size(), 56);
  EXPECT_EQ(seen[2].baBodyHead, mixed);
}

// Sends a body far larger than the other successful ones and lets the server split it into parts,
// so the check covers what a receiver makes of it instead of its layout.
TEST_F(Multipart, AFiveMegabyteFileAndTextPartsAreParsedBackWhole) {
  auto server = startHttp();
  QByteArray file(5 * 1024 * 1024, '\0');
  // The low byte of i * 31 repeats after 256 bytes, and the XOR with i >> 8 makes neighbouring
  // 256-byte blocks differ: byte 0 is 0, byte 256 is 1. Blocks swapped within a 64 KB run
  // therefore change the hash, and lost bytes change the length.
  for (int i = 0; i < file.size(); ++i)
    file[i] = static_cast<char>((i * 31) ^ (i >> 8));
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/upload")), QString(), QString(), kAgent, true));
  client.addArgument(QStringLiteral("caption"), QStringLiteral("a picture"));
  client.addStreamArgument(QStringLiteral("fileupload"), memoryStream(file), QStringLiteral("shot.JPG"));
  client.addIntArgument(QStringLiteral("public"), 1);
  client.addHeader(QStringLiteral("X-Extra"), QStringLiteral("yes"));
  ASSERT_TRUE(client.request(QString(), 2)) << getLastW3Error().toStdString();
  EXPECT_EQ(client.queryStatusCode(), 200);
  // Extra headers last for one request. X-Extra did reach the server, as checked below, so the
  // list is emptied after use and a later request would have to add it again.
  EXPECT_TRUE(client.vHeaders.empty());

  const auto seen = requests(*server, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header(QStringLiteral("X-Extra")), QStringLiteral("yes"));
  // The parts are expected in the order in which the arguments were added, whatever their kind.
  const QJsonArray parts = seen[0].parts();
  ASSERT_EQ(parts.size(), 3);
  EXPECT_EQ(parts[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("caption"));
  EXPECT_EQ(parts[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("a picture"));
  const QJsonObject filePart = parts[1].toObject();
  EXPECT_EQ(filePart.value(QStringLiteral("name")).toString(), QStringLiteral("fileupload"));
  EXPECT_EQ(filePart.value(QStringLiteral("filename")).toString(), QStringLiteral("shot.JPG"));
  EXPECT_EQ(filePart.value(QStringLiteral("type")).toString(), QStringLiteral("image/jpeg"));
  EXPECT_EQ(filePart.value(QStringLiteral("length")).toInt(), file.size());
  EXPECT_EQ(filePart.value(QStringLiteral("sha256")).toString(), sha256(file));
  // An integer argument travels as its decimal text.
  EXPECT_EQ(parts[2].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("1"));
}

// Mode 3 gives multipart/related, where mode 2 in the other tests gives form data. Its parts have
// a Content-Type line but no Content-Disposition, so the argument names and the file name do not
// appear in the body.
TEST_F(Multipart, RelatedBodiesCarryATextPartAndAPictureEachEndedByALineBreak) {
  auto server = startHttp();
  QByteArray b = nextBoundary(11);
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/feed")), QString(), QString(), kAgent, true));
  client.addArgument(QStringLiteral("entry"), QStringLiteral("<entry>é</entry>"),
                     QStringLiteral("application/atom+xml"));
  // The picture ends in a line break of its own. The expected body therefore has two before the
  // next delimiter: the picture's, kept as data, and the one that ends the part.
  client.addStreamArgument(QStringLiteral("image"), memoryStream("\x89PNG\r\n"), QStringLiteral("a.png"));
  // A caller's content type replaces the multipart one.
  ASSERT_TRUE(client.request(QString(), 3)) << getLastW3Error().toStdString();
  const QByteArray expected = "--" + b + "\r\nContent-Type: application/atom+xml; charset=utf-8\r\n\r\n" +
                              QStringLiteral("<entry>é</entry>").toUtf8() + "\r\n--" + b +
                              "\r\nContent-Type: image/png\r\n\r\n\x89PNG\r\n\r\n--" + b + "--\r\n";
  // This boundary is not the one used in the body, so for the second request just the header is
  // checked. It must appear once, in place of the generated one and not beside it.
  client.addHeader(QStringLiteral("Content-Type"), QStringLiteral("multipart/related; boundary=X"));
  ASSERT_TRUE(client.request(QString(), 3));
  const auto seen = requests(*server, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].baBodyHead, expected);
  EXPECT_EQ(seen[0].header(QStringLiteral("Content-Type")),
            QStringLiteral("multipart/related; boundary=") + QString::fromLatin1(b));
  const QJsonArray parts = seen[0].parts();
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[1].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("image/png"));
  EXPECT_EQ(seen[1].header(QStringLiteral("Content-Type")), QStringLiteral("multipart/related; boundary=X"));
  EXPECT_EQ(seen[1].headerCount(QStringLiteral("Content-Type")), 1);
}

// A quote becomes %22, a carriage return %0D and a line feed %0A, in argument names as well as
// file names. Left as they are, they would end the quoted value and start a new header line within
// the part. Colons and spaces stay unchanged.
TEST_F(Multipart, NamesWithQuotesOrLineBreaksStayInsideTheirQuotes) {
  auto server = startHttp();
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/up")), QString(), QString(), kAgent, true));
  QByteArray b = nextBoundary(5);
  client.addArgument(QStringLiteral("say \"hi\""), QStringLiteral("v"));
  // A page name that tries to end its quotes and add header lines.
  client.addStreamArgument(QStringLiteral("file"), memoryStream("GIF89a"),
                           QStringLiteral("x\"\r\nContent-Disposition: inline\r\nX-Evil: \"1.gif"));
  ASSERT_TRUE(client.request(QString(), 2)) << getLastW3Error().toStdString();
  // The file name's x, quote and line break become x%22%0D%0A, so the disposition stays on one
  // line. The type still follows the last extension, .gif.
  const QByteArray expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"say %22hi%22\"\r\n\r\nv\r\n--" +
                              b +
                              "\r\nContent-Disposition: form-data; name=\"file\"; "
                              "filename=\"x%22%0D%0AContent-Disposition: inline%0D%0AX-Evil: %221.gif\"\r\n"
                              "Content-Type: image/gif\r\n\r\nGIF89a\r\n--" +
                              b + "--\r\n";
  const auto seen = requests(*server, 1);
  ASSERT_EQ(seen.size(), 1u);
  // Compared as std::string so that a mismatch is printed as text.
  EXPECT_EQ(seen[0].baBodyHead.toStdString(), expected.toStdString());
  const QJsonArray parts = seen[0].parts();
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[1].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("image/gif"));
}

// A small body could fit into the socket buffers and seem sent although the peer did not read it;
// 8 MB makes the unfinished transfer show up as a failure.
TEST_F(Multipart, ABodyTheServerDoesNotTakeWholeIsAFailedRequest) {
  auto server = startHttp();
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/early")), QString(), QString(), kAgent, true));
  client.addStreamArgument(QStringLiteral("file"), memoryStream(QByteArray(8 * 1024 * 1024, 'z')),
                           QStringLiteral("big.bin"));
  EXPECT_FALSE(client.request(QString(), 2));
  EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("request failed")))
      << getLastW3Error().toStdString();
  // After the failure the request handle must be closed, not left for the caller to release.
  EXPECT_FALSE(isInetHandleOpen(client.hRequest));
}

TEST_F(Multipart, ItsLinesGoToTheLogOnlyInDebugMode) {
  auto server = startHttp();
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    // Removed in each pass, because the quiet pass checks that no log file exists at all, not
    // merely that it lacks these lines.
    QFile::remove(getDebugLogPath());
    W3Client client(verbose);
    ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/up")), QString(), QString(), kAgent, true));
    // The buffer size expected in the log counts the 4 bytes of this value and the 5 bytes of the
    // stream below. Changing either one changes that number.
    client.addArgument(QStringLiteral("k"), QStringLiteral("abcd"));
    client.addStreamArgument(QStringLiteral("f"), memoryStream("12345"), QStringLiteral("f.txt"));
    client.addHeader(QStringLiteral("X-A"), QStringLiteral("1"));
    ASSERT_TRUE(client.request(QString(), 2));
    const QByteArray log = debugLog();
    if (!verbose) {
      EXPECT_FALSE(QFileInfo::exists(getDebugLogPath())) << log.constData();
      continue;
    }
    EXPECT_TRUE(log.contains("\t Opening request\r\n"));
    EXPECT_TRUE(log.contains("\t hRequest = "));
    EXPECT_TRUE(log.contains("\t Allocating multipart data.\r\n"));
    // 1 + (4 + 4096) + (5 + 6144)
    EXPECT_TRUE(log.contains("\t Allocated buffer 10250 bytes length.\r\n"));
    EXPECT_TRUE(log.contains("\t Headers: X-A: 1"));
    EXPECT_TRUE(log.contains("\t Post multipart data.\r\n"));
  }
}

// The text after the last dot decides, ignoring case: a.tar.xml is XML and A.JPG is a JPEG. A name
// that is nothing but an extension, such as .png, still counts as having one. A missing or
// unlisted extension, as in pic.bmp, gives text/plain.
TEST(MimeType, TheLastExtensionOfTheFileNameDecides) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {{"a.jpeg", "image/jpeg"},
               {"A.JPG", "image/jpeg"},
               {"a.tar.xml", "application/xml"},
               {"noextension", "text/plain"},
               {"pic.bmp", "text/plain"},
               {"dir.d/file", "text/plain"},
               {"x.Gif", "image/gif"},
               {"p.png", "image/png"},
               {"page.HTM", "text/html"},
               {"page.html", "text/html"},
               {"notes.txt", "text/plain"},
               {"C:\\a.b\\c", "text/plain"},
               {"", "text/plain"},
               {".png", "image/png"}};
  for (const auto& c : cases)
    EXPECT_EQ(MimeTypeOf(QString::fromUtf8(c.name)), QString::fromLatin1(c.type)) << c.name;
}
