#include "platform/vcl/Graphic.h"
#include "platform/vcl/Streams.h"
#include "tests/support/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Streams, MemoryStreamRoundTripsThroughFilesAndStreams) {
  QTemporaryDir dir;
  TMemoryStream m;
  WriteBuffer(m, "hello", 5);
  EXPECT_EQ(m.Size(), 5);
  EXPECT_EQ(m.Position(), 5);
  m.SetPosition(1);
  char buf[4];
  ReadBuffer(m, buf, 4);
  EXPECT_EQ(QByteArray(buf, 4), QByteArray("ello"));
  EXPECT_THROW(ReadBuffer(m, buf, 1), Exception); // at the end

  const QString path = dir.filePath(QStringLiteral("m.bin"));
  m.SaveToFile(path);
  TMemoryStream back;
  back.LoadFromFile(path);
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
    TFileStream out(path, fmCreate);
    WriteBuffer(out, "abc", 3);
  }
  TFileStream in(path, fmOpenRead);
  EXPECT_EQ(in.readAll(), QByteArray("abc"));
  EXPECT_THROW(TFileStream(dir.filePath(QStringLiteral("no/such/f")), fmCreate), Exception);
}

namespace {
// A picture whose encoder fails half-way: saving it must not leave a file.
class FailingGraphic : public TGraphic {
public:
  int Width() const override { return 1; }
  int Height() const override { return 1; }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream& s) const override {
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
  EXPECT_THROW(g.SaveToFile(path), Exception);
  EXPECT_FALSE(QFile::exists(path));
}
