#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphic.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TestUtil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {
// A stream that takes `limit` bytes, then refuses (or throws, like a
// device that runs out of memory).
class FailingStream : public QIODevice {
public:
  // The device opens itself, because QIODevice refuses writes while it is closed.
  FailingStream(qint64 limit, bool throws) : limit(limit), throws(throws) { open(QIODevice::WriteOnly); }
  qint64 written = 0;

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 size) override {
    // A piece that would pass the limit is refused whole and not counted. With a limit of 100, a
    // piece of 60 is taken and a following one of 50 is refused, so written stays at 60.
    if (written + size > limit) {
      if (throws) throw std::runtime_error("no room");
      return -1;
    }
    written += size;
    return size;
  }

private:
  qint64 limit;
  bool throws;
};
} // namespace

TEST(Streams, EveryEncoderReportsAStreamThatFails) {
  QImage picture(300, 200, QImage::Format_RGB32);
  // Varied pixels keep the encoded picture from shrinking below the 100 bytes that the larger
  // limit lets through.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      picture.setPixel(x, y, qRgb(x & 255, y, (x * y) & 255));
  struct Encoder {
    const char* name;
    std::function<std::unique_ptr<TGraphic>()> make;
    bool behindC; // written by a C library, through which no exception may pass
  };
  const Encoder encoders[] = {
      {"PNG", [] { return std::make_unique<TPngImage>(); }, true},
      {"JPEG", [] { return std::make_unique<TJPEGImage>(); }, true},
      {"GIF", [] { return std::make_unique<TGIFImage>(); }, true},
      {"BMP", [] { return std::make_unique<TBitmap>(); }, false},
  };
  for (const Encoder& e : encoders) {
    std::unique_ptr<TGraphic> g = e.make();
    g->AssignImage(picture);
    // Limit 0 fails on the first data written, limit 100 possibly after part of the output has
    // been accepted.
    for (qint64 limit : {qint64(0), qint64(100)})
      for (bool throws : {false, true}) {
        // Behind a C library, the device's runtime_error has to be stopped and come out as an
        // Exception. BMP is not asked for that, which leaves 3 * 4 + 2 = 14 rounds.
        if (throws && !e.behindC) continue;
        SCOPED_TRACE(testing::Message() << e.name << " limit " << limit << (throws ? " throwing" : ""));
        FailingStream stream(limit, throws);
        EXPECT_THROW(g->SaveToStream(stream), Exception);
        EXPECT_LE(stream.written, limit);
      }
  }
}

TEST(Streams, MemoryStreamRoundTripsThroughFilesAndStreams) {
  QTemporaryDir dir;
  TMemoryStream m;
  WriteBuffer(m, "hello", 5);
  EXPECT_EQ(m.Size(), 5);
  EXPECT_EQ(m.Position(), 5);
  // Writing left the position at 5. From 1, four bytes reach the end again, so one more byte has
  // to throw.
  m.SetPosition(1);
  char buf[4];
  ReadBuffer(m, buf, 4);
  EXPECT_EQ(QByteArray(buf, 4), QByteArray("ello"));
  EXPECT_THROW(ReadBuffer(m, buf, 1), Exception); // at the end

  const QString path = dir.filePath(QStringLiteral("m.bin"));
  m.SaveToFile(path);
  TMemoryStream back;
  back.LoadFromFile(path);
  // The length is passed along because the memory is raw bytes, not a terminated string.
  EXPECT_EQ(QByteArray(back.Memory(), back.Size()), QByteArray("hello"));
  EXPECT_EQ(back.Position(), 0);
  EXPECT_THROW(back.LoadFromFile(dir.filePath(QStringLiteral("none"))), Exception);
  back.Clear();
  EXPECT_EQ(back.Size(), 0);
}

TEST(Streams, FileStreamOpensOrThrows) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.bin"));
  EXPECT_THROW(TFileStream(path, fmOpenRead), Exception);
  {
    // The inner block closes the file before it is opened again for reading.
    TFileStream out(path, fmCreate);
    WriteBuffer(out, "abc", 3);
  }
  TFileStream in(path, fmOpenRead);
  EXPECT_EQ(in.readAll(), QByteArray("abc"));
  EXPECT_THROW(TFileStream(dir.filePath(QStringLiteral("no/such/f")), fmCreate), Exception);
}

// Only a regular file is opened for reading, whatever the name is: a named
// pipe (whose plain open waits for a writer), a device, a folder are
// refused at once, also through a link; a regular file reads as written.
TEST(Streams, OnlyARegularFileIsOpenedForReading) {
  QTemporaryDir dir;
  const QString regular = dir.filePath(QStringLiteral("shot.png"));
  ASSERT_TRUE(ol::test::writeFile(regular, "picture"));
  ol::test::NamedPipe pipe(dir.filePath(QStringLiteral("pipe.png")));
  ASSERT_TRUE(pipe.made());
  // Gives an empty path when the link cannot be made. The loop asserts against that, since
  // otherwise a missing link would pass for a refused one.
  const auto link = [&](const QString& name, const QString& to) {
    const QString at = dir.filePath(name);
    return QFile::link(to, at) ? at : QString();
  };
  const struct {
    const char* what;
    QString path;
    bool opens;
  } cases[] = {
      {"a regular file", regular, true},
      {"a link to a regular file", link(QStringLiteral("linked.png"), regular), true},
      {"a named pipe", pipe.path, false},
      {"a link to a named pipe", link(QStringLiteral("piped.png"), pipe.path), false},
      {"a device", link(QStringLiteral("null.png"), QStringLiteral("/dev/null")), false},
      {"a folder", dir.path(), false},
      {"nothing", dir.filePath(QStringLiteral("gone.png")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.path.isEmpty());
    QElapsedTimer took;
    took.start();
    QFile file;
    // Asserted, not just expected, because the lines below read from the file when it should be
    // open.
    ASSERT_EQ(openRegularFile(file, c.path), c.opens);
    EXPECT_LT(took.elapsed(), 1000) << "the open waited";
    EXPECT_EQ(file.isOpen(), c.opens);
    if (c.opens) EXPECT_EQ(file.readAll(), QByteArray("picture"));
    // The stream's open is timed on its own, so that a slow first open is not counted against it.
    took.restart();
    if (c.opens) {
      TFileStream stream(c.path, fmOpenRead);
      EXPECT_EQ(stream.readAll(), QByteArray("picture"));
    } else {
      EXPECT_THROW(TFileStream(c.path, fmOpenRead), Exception);
    }
    EXPECT_LT(took.elapsed(), 1000) << "the stream's open waited";
  }
}

namespace {
// A picture whose encoder fails half-way: saving it must not leave a file.
class FailingGraphic : public TGraphic {
public:
  int Width() const override { return 1; }
  int Height() const override { return 1; }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream& s) const override {
    // Some bytes go out before the throw, so that the target file has already been started when
    // the encoder fails.
    WriteBuffer(s, "partial", 7);
    throw Exception(QStringLiteral("encoder failed"));
  }
  QImage ToImage() const override { return {}; }
  void AssignImage(const QImage&) override {}
};
} // namespace

TEST(Streams, AFailedEncodeLeavesNoCutOffFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.png"));
  FailingGraphic g;
  // FailingGraphic does not override SaveToFile, so the inherited one is tested: it must let the
  // exception through and still remove what was written.
  EXPECT_THROW(g.SaveToFile(path), Exception);
  EXPECT_FALSE(QFile::exists(path));
}
