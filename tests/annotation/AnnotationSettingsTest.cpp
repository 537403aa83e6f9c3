// The settings record of an annotation: a value type whose copies share
// nothing with their source, and whose comparison sees every field.
#include "annotation/uAnnotationSettings.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

TAnnotationSettings filledRecord() {
  TAnnotationSettings s;
  s.bVisible = true;
  s.bSelected = true;
  s.strName = QStringLiteral("Note 1");
  s.number.bVisible = true;
  s.number.rect = TRect(1, 2, 33, 34);
  s.nNumberPosition = 3;
  s.text.strText = QStringLiteral("Hello\tworld & more");
  s.text.strFontName = QStringLiteral("Arial");
  s.text.nFontSize = 11;
  s.text.nAlignment = 2;
  s.text.nSnapping = 5;
  s.text.backColor = 0xD1FFFF;
  s.line.nPenWidth = 3;
  s.line.leftEnd = 2;
  s.line.rightEnd = 1;
  s.shape.nShapeType = 3;
  s.shape.nOpacity = 60;
  s.shape.drawing.rect = TRect(0, 0, 50, 40);
  s.shape.drawing.vInks.push_back(TInk{clRed, 3, 0, {{1, 2}, {30, 20}}});
  s.shape.drawing.vInks.push_back(TInk{0xFBFBFB, 5, 2, {{4, 4}}});
  return s;
}

TEST(AnnotationSettings, NewRecordIsEmpty) {
  const TAnnotationSettings s;
  EXPECT_FALSE(s.bVisible);
  EXPECT_TRUE(s.strName.isEmpty());
  EXPECT_TRUE(s.text.strText.isEmpty());
  EXPECT_TRUE(s.text.strFontName.isEmpty());
  EXPECT_EQ(s.shape.rect, TRect());
  EXPECT_TRUE(s.shape.drawing.vInks.empty());
}

TEST(AnnotationSettings, CopyIsDeepAndComparisonSeesEveryChange) {
  const TAnnotationSettings source = filledRecord();
  TAnnotationSettings copy = source;
  ASSERT_EQ(copy, source);

  // Each mutation must make the copy differ, and none may reach the source.
  const std::vector<std::function<void(TAnnotationSettings&)>> mutations = {
      [](TAnnotationSettings& s) { s.bSelected = false; },
      [](TAnnotationSettings& s) { s.strName += QLatin1Char('x'); },
      [](TAnnotationSettings& s) { s.number.bAutoPlace = true; },
      [](TAnnotationSettings& s) { s.nNumberPosition = 1; },
      [](TAnnotationSettings& s) { s.text.strText[0] = QLatin1Char('J'); },
      [](TAnnotationSettings& s) { s.text.strFontName.clear(); },
      [](TAnnotationSettings& s) { s.text.rect.Right++; },
      [](TAnnotationSettings& s) { s.text.frameColor = 1; },
      [](TAnnotationSettings& s) { s.line.rightEnd = 2; },
      [](TAnnotationSettings& s) { s.line.color = 7; },
      [](TAnnotationSettings& s) { s.shape.frameColor = 9; },
      [](TAnnotationSettings& s) { s.shape.drawing.vInks[0].vPoints[1].y = 21; },
      [](TAnnotationSettings& s) { s.shape.drawing.vInks[1].nKind = 0; },
      [](TAnnotationSettings& s) { s.shape.drawing.vInks.pop_back(); },
      [](TAnnotationSettings& s) { s.shape.drawing.rect.Left = -1; },
  };
  for (size_t i = 0; i < mutations.size(); ++i) {
    TAnnotationSettings changed = source;
    mutations[i](changed);
    EXPECT_NE(changed, source) << "mutation " << i;
    EXPECT_EQ(source, filledRecord()) << "mutation " << i;
  }
}

} // namespace
