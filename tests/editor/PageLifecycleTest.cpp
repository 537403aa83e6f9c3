// A page from its creation to its destruction: the three ways it gets its
// picture, showing and hiding, capture mode, and what destruction frees.
#include "tests/editor/PageFixture.h"

#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

namespace ol::test {
namespace {

TEST_F(PageTest, APageMadeFromABitmapTakesItAsItsPicture) {
  auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, patternBitmap(300, 200));
  page->resize(800, 600);
  EXPECT_TRUE(page->startEditing(false, false));
  EXPECT_TRUE(page->bEditingStarted);
  ASSERT_TRUE(page->pImageBmp);
  EXPECT_EQ(page->pImageBmp->Width(), 300);
  TRect r;
  page->getImageRect(r);
  EXPECT_EQ(r, TRect(0, 0, 300, 200));
  page->FormShow(page.get());
  ASSERT_TRUE(page->pDisplayBmp && page->pCanvasBmp);
  EXPECT_EQ(page->pDisplayBmp->Image().pixel(7, 9), patternBitmap(300, 200)->Image().pixel(7, 9));
}

} // namespace
} // namespace ol::test
