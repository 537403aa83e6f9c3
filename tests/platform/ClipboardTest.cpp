// The clipboard object: text, pictures and registered markers, each
// replacing what was there, and the format numbers of registered names.
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Graphics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(Clipboard, RegisteredNamesGetOneNumberEachAboveTheSystemFormats) {
  const UINT a = RegisterClipboardFormat(QStringLiteral("Test Marker A"));
  const UINT b = RegisterClipboardFormat(QStringLiteral("Test Marker B"));
  EXPECT_GE(a, 0xC000u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("Test Marker A")), a);
  EXPECT_EQ(RegisterClipboardFormat(QString()), 0u);
}

// Text from the clipboard ends its lines as the edit controls do, in CR LF,
// whatever the program that put it there used; ours goes out with line feeds.
TEST(Clipboard, TextReadsWithCrLfLinesAndGoesOutWithLineFeeds) {
  struct Case {
    const char* name;
    QString theirs;
    QString read;
  };
  const Case cases[] = {
      {"line feeds", QStringLiteral("a\nb\n"), QStringLiteral("a\r\nb\r\n")},
      {"CR LF", QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
      {"lone CR", QStringLiteral("a\rb"), QStringLiteral("a\r\nb")},
      {"mixed, with an empty line", QStringLiteral("a\r\n\nb"), QStringLiteral("a\r\n\r\nb")},
      {"one line", QStringLiteral("a b"), QStringLiteral("a b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QGuiApplication::clipboard()->setText(c.theirs);
    EXPECT_EQ(Clipboard()->AsText(), c.read);
  }
  Clipboard()->SetAsText(QStringLiteral("x\r\ny\r\n"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("x\ny\n"));
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("x\r\ny\r\n"));
}

TEST(Clipboard, EachKindReplacesTheOthers) {
  TClipboard* cb = Clipboard();
  const UINT marker = RegisterClipboardFormat(QStringLiteral("Test Marker A"));
  const UINT other = RegisterClipboardFormat(QStringLiteral("Test Marker B"));

  cb->SetAsText(QStringLiteral("hello \u00e9"));
  EXPECT_TRUE(cb->HasFormat(CF_TEXT));
  EXPECT_FALSE(cb->HasFormat(CF_BITMAP));
  EXPECT_FALSE(cb->HasFormat(marker));
  EXPECT_EQ(cb->AsText(), QStringLiteral("hello \u00e9"));

  cb->SetMarker(marker);
  EXPECT_TRUE(cb->HasFormat(marker));
  EXPECT_FALSE(cb->HasFormat(other));
  EXPECT_FALSE(cb->HasFormat(CF_TEXT));

  TBitmap picture;
  QImage pixels(3, 2, QImage::Format_RGB32);
  pixels.fill(qRgb(10, 20, 30));
  pixels.setPixel(2, 1, qRgb(200, 100, 0));
  picture.AssignImage(pixels);
  ASSERT_TRUE(cb->SetBitmap(picture));
  EXPECT_TRUE(cb->HasFormat(CF_BITMAP));
  EXPECT_FALSE(cb->HasFormat(marker));
  TBitmap back;
  ASSERT_TRUE(cb->GetBitmap(back));
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  EXPECT_EQ(back.Image().pixel(2, 1) & 0xFFFFFF, qRgb(200, 100, 0) & 0xFFFFFFu);
  EXPECT_EQ(back.Image().pixel(0, 0) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFFu);

  cb->Clear();
  EXPECT_FALSE(cb->HasFormat(CF_BITMAP));
  EXPECT_FALSE(cb->GetBitmap(back));
  EXPECT_EQ(back.Width(), 3); // left as it was
}

TEST(Clipboard, AnEmptyPictureIsRefusedAndLeavesTheClipboard) {
  TClipboard* cb = Clipboard();
  cb->SetAsText(QStringLiteral("kept"));
  TBitmap empty;
  EXPECT_FALSE(cb->SetBitmap(empty));
  EXPECT_EQ(cb->AsText(), QStringLiteral("kept"));
}

} // namespace
