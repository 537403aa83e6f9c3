// The text box of an annotation: a box sized to its measured text plus
// margins (16 pixels left and right, 6 above and below), free or snapped to
// one of twelve positions 40 pixels around the shape.
//
// Text is measured and painted with the page's one QTextDocument, so the box
// is exactly as large as what is painted in it; "&" and tabs show as typed.
#pragma once
#include "annotation/uShapes.h"

class TTextObject : public TBasicObject {
public:
  explicit TTextObject(TQKShape* pOwner);
  ~TTextObject() override;

  void setRect(const TRect& r) override { strSettings.rect = r; }
  TRect getRect() const override { return strSettings.rect; }
  void setActive(bool b) override { strSettings.bActive = b; }
  bool isActive() const override { return strSettings.bVisible && strSettings.bActive; }
  void setColor(TColor c) override { strSettings.color = c; }
  TColor getColor() const override { return strSettings.color; }
  // Showing the box while the line is shown puts it at the line's free end.
  void setVisible(bool b) override;
  bool isVisible() const override { return strSettings.bVisible; }
  void setAutoPlace(bool b) override { strSettings.bAutoPlace = b; }
  bool isAutoPlace() const override { return strSettings.bAutoPlace; }
  // Dragging the box by itself frees it, then snaps it again (not with Alt).
  bool dragTo(int x, int y) override;
  void snap() override;
  void drawGuides(TCanvas* canvas) override;
  void reset() override;
  void draw(TCanvas* canvas, TCanvas* background, bool bFast, bool bShadows) override;
  void exportSettings(TAnnotationSettings& out) override;
  void importSettings(const TAnnotationSettings& in) override;

  // Setters other than setFilled lay the annotation out again when the value
  // changes.
  void setFilled(bool b) { strSettings.bFilled = b; }
  bool isFilled() const { return strSettings.bFilled; }
  void setBold(bool b);
  bool isBold() const { return strSettings.bBold; }
  void setItalic(bool b);
  bool isItalic() const { return strSettings.bItalic; }
  void setUnderlined(bool b);
  bool isUnderlined() const { return strSettings.bUnderlined; }
  void setFontSize(int n);
  int getFontSize() const { return strSettings.nFontSize; }
  void setFontName(const QString& name);
  QString getFontName() const { return strSettings.strFontName; }
  void setText(const QString& text);
  QString getText() const { return strSettings.strText; }
  // 0 left, 1 right, 2 centre.
  void setAlignment(uint8_t n);
  uint8_t getAlignment() const { return strSettings.nAlignment; }
  void setSnapping(uint8_t n);
  uint8_t getSnapping() const { return strSettings.nSnapping; }

  // Measures the text with the page's document (nothing without a page).
  void measureText();
  void updateLayout(bool force);
  // measureText, updateLayout(true), then the line and the badge follow.
  void relayoutAll();
  // Top-left corner of the box at a snapping position.
  TPoint getSnapPoint(int nPosition) const;
  // Where the text is rendered; the page lays its in-place editor over it.
  TRect getTextRect() const;
  // Puts the box at the line's free end, touching it with the facing side.
  void placeAtLineEnd();

  int getTextWidth() const { return nTextWidth; }
  int getTextHeight() const { return nTextHeight; }
  // The measured width made even, 4 or 5 pixels wider: ((w + 5) / 2) * 2.
  static int widenTextWidth(int measured) { return ((measured + 5) / 2) * 2; }
  // Sets the document up to paint this text: font, colour, alignment, text;
  // the in-place editor can use the same look.
  void prepareDocument(QTextDocument* doc) const;

private:
  __TTextSettings strSettings;
  int nTextWidth = 0;
  int nTextHeight = 0;
  TRect rcCharBox;
};
