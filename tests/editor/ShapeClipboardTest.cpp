// The editor window's private annotation clipboard: the marker on the
// system clipboard and the kept copy, text or a picture that replace it,
// pastes that are copies, another instance's marker, and the marker that
// goes with the window.
#include "tests/editor/PageFixture.h"

#include "platform/vcl/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ol::test {
namespace {

class ShapeClipboardTest : public PageTest {
protected:
  ShapeClipboardTest() { QGuiApplication::clipboard()->clear(); }
  ~ShapeClipboardTest() override { QGuiApplication::clipboard()->clear(); }
  static UINT format() { return RegisterClipboardFormat(QStringLiteral("Ordelune Clipboard Object")); }
};

TEST_F(ShapeClipboardTest, ACopyIsPastedAsFreshCopiesUntilTextReplacesTheMarker) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 60, 40));
  EXPECT_FALSE(editor.canPaste());
  editor.copyShapeToClipboard(a);
  EXPECT_TRUE(Clipboard()->HasFormat(format()));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT)) << "the copy replaces what the clipboard held";
  EXPECT_TRUE(editor.canPaste());

  std::unique_ptr<TQKShape> first = editor.getClipboardShape(page.get());
  std::unique_ptr<TQKShape> second = editor.getClipboardShape(page.get());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  first->getShapeObject()->setColor(0x0000FF);
  TAnnotationSettings s1, s2, original;
  second->exportSettings(s2);
  a->exportSettings(original);
  EXPECT_NE(s2.shape.color, 0x0000FFu) << "each paste is a copy of its own";
  first->exportSettings(s1);
  EXPECT_EQ(s1.shape.rect, original.shape.rect);
  // The original changes after the copy do not reach the kept copy.
  a->getShapeObject()->setColor(0x00FFFF);
  std::unique_ptr<TQKShape> third = editor.getClipboardShape(page.get());
  TAnnotationSettings s3;
  third->exportSettings(s3);
  EXPECT_EQ(s3.shape.color, s2.shape.color);

  Clipboard()->SetAsText(QStringLiteral("plain"));
  EXPECT_TRUE(editor.canPaste()) << "through the text";
  EXPECT_EQ(editor.getClipboardShape(page.get()), nullptr);
}

TEST_F(ShapeClipboardTest, AnotherInstancesMarkerNeverPastesThisInstancesOlderCopy) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 60, 40));
  editor.copyShapeToClipboard(a);
  ASSERT_TRUE(editor.canPaste());
  // Another instance copied: its marker, in the same format.
  Clipboard()->SetData(format(), QByteArray("4242:1"));
  EXPECT_TRUE(Clipboard()->HasFormat(format()));
  EXPECT_FALSE(editor.canPaste());
  EXPECT_EQ(editor.getClipboardShape(page.get()), nullptr);
  // A one-byte marker, as older instances leave, is not ours either.
  Clipboard()->SetMarker(format());
  EXPECT_FALSE(editor.canPaste());
  // This instance copies again: its own marker counts again.
  editor.copyShapeToClipboard(a);
  EXPECT_TRUE(editor.canPaste());
  EXPECT_NE(editor.getClipboardShape(page.get()), nullptr);
}

TEST_F(ShapeClipboardTest, AWindowThatGoesTakesItsOwnMarkerOffTheClipboardOnly) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 60, 40));
  {
    TMainEditor other;
    other.copyShapeToClipboard(a);
  }
  EXPECT_FALSE(Clipboard()->HasFormat(format()));
  {
    TMainEditor other;
    other.copyShapeToClipboard(a);
    Clipboard()->SetData(format(), QByteArray("4242:7"));
  }
  EXPECT_TRUE(Clipboard()->HasFormat(format())) << "another instance's copy stays";
}

TEST_F(ShapeClipboardTest, CopyingNothingFailsTheAssertion) {
  bAssertionsExpected = true;
  EXPECT_ANY_THROW(editor.copyShapeToClipboard(nullptr));
  EXPECT_EQ(asserts.expression(), QStringLiteral("pShape != NULL"));
}

} // namespace
} // namespace ol::test
