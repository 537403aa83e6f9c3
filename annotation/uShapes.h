// One annotation of an editor page and what all its parts share.
//
// TMoveableObject knows a rectangle, eight grab handles around it and the
// arithmetic of dragging the whole rectangle or one handle; every drag is
// computed from the rectangle at its start, so nothing accumulates. The parts
// (text box, line, shape, number badge) derive from TBasicObject, which adds
// the owner link, the visible/active/auto-place flags, a colour and the
// selection frame, handles and drop shadow. TQKShape is the annotation the
// user sees: it owns one part of each kind, routes mouse operations to the
// right one, paints them in a fixed order and converts the whole annotation
// to and from one flat TAnnotationSettings record.
//
// Rectangles are kept as drawn and may be inverted; hit tests and frames work
// on a normalised copy, handles on the rectangle as stored, so a handle keeps
// its identity when its rectangle is dragged inside out. Coordinates are
// image pixels; the page moves an annotation by its canvas offset to draw it.
#pragma once
#include "annotation/uAnnotationSettings.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Types.h"

#include <QString>
#include <array>
#include <memory>

class QTextDocument;
class TQKShape;
class TTextObject;
class TLineObject;
class TShapeObject;
class TNumberObject;

// What the parts of an annotation use of the page that owns it. The editor
// page implements it; an annotation without a page (a detached copy) neither
// measures nor paints its text and badge.
class TAnnotationPage {
public:
  virtual ~TAnnotationPage();
  // The hidden document through which annotation text is measured and
  // painted. The text part sets its font, colour, alignment and text before
  // every use, so the page need not keep anything in it.
  virtual QTextDocument* getPaintingDocument() = 0;
  // Whether the in-place text editor is shown (over the selected annotation).
  virtual bool isTextEditorShown() = 0;
  // The badge picture: a square whose pure red (0x0000FF) is transparent;
  // createBadgePicture (uNumberObject.h) makes the usual one.
  virtual TBitmap* getBadgePicture() = 0;
};

namespace ol::shapes {
// The state of a display option of the live options form ("chk..." control).
bool isDisplayOptionOn(const QString& controlName);
// Whether the Alt key is held down at this moment.
bool isAltKeyDown();
// The size of the whole desktop (the length of guide lines).
TSize getVirtualDesktopSize();
} // namespace ol::shapes

class TMoveableObject {
public:
  TMoveableObject();
  virtual ~TMoveableObject();
  TMoveableObject(const TMoveableObject&) = delete;
  TMoveableObject& operator=(const TMoveableObject&) = delete;

  virtual void setRect(const TRect& r);
  virtual TRect getRect() const;
  // Bit i shows handle i (0 top-left, then clockwise).
  virtual int getGrabMask() const;
  // Diameter of a drawn handle; the hit box is twice as large.
  virtual int getGrabSize() const;
  virtual bool hitTest(int x, int y) const;
  // True when the rectangle changed.
  virtual bool dragTo(int x, int y);
  virtual void beginMove(int x, int y);
  virtual void endDrag();
  // nGrabId -1: the handle under the pointer, which must exist.
  virtual void beginResize(int x, int y, int nGrabId);
  virtual TRect getBoundsRect() const;
  // The shown handle under the point, or -1.
  virtual int grabAt(int x, int y) const;
  virtual TCursor getCursor(int nGrabId, int x, int y) const;

  // Centre of a handle on the rectangle as stored; (0, 0) for other ids.
  TPoint getGrabPoint(int nGrabId) const;
  // Top-left corner of a handle's box of size S on the bounds as stored.
  TPoint getGrabBoxOrigin(int nGrabId, int S) const;

  // The handle being dragged, -1 for none.
  int getActiveGrabId() const { return nActiveGrabId; }
  // From beginMove until endDrag.
  bool isMoving() const { return bMoving; }

protected:
  int nStartX = 0, nStartY = 0;
  int nActiveGrabId = -1;
  TRect rcStart;
  bool bMoving = false;
};

class TBasicObject : public TMoveableObject {
public:
  explicit TBasicObject(TQKShape* pOwner);
  ~TBasicObject() override;

  bool hitTest(int x, int y) const override;

  virtual void setActive(bool b);
  // Parts: visible and active.
  virtual bool isActive() const;
  virtual void setColor(TColor c);
  virtual TColor getColor() const;
  virtual void setVisible(bool b);
  virtual bool isVisible() const;
  virtual void setAutoPlace(bool b);
  virtual bool isAutoPlace() const;
  virtual void drawSelectionFrame(TCanvas* canvas);
  // Pulls the part to a nearby alignment (text and line).
  virtual void snap();
  virtual void drawGuides(TCanvas* canvas);
  virtual void reset();
  // Paints the part. bShadows asks for drop shadows; bFast (a render during a
  // drag) leaves them out and draws plain instead of smoothed lines.
  virtual void draw(TCanvas* canvas, TCanvas* background, bool bFast, bool bShadows);
  virtual void exportSettings(TAnnotationSettings& out);
  virtual void importSettings(const TAnnotationSettings& in);
  // The selection frame, and with bActive the handles.
  virtual void drawGrabHandles(TCanvas* canvas, bool bActive);

  // The soft three-pixel shadow right of and below the normalised rectangle.
  void drawShadow(TCanvas* canvas, TCanvas* background);
  TQKShape* getOwner() const { return pOwner; }

protected:
  // Frame and handles when the owner annotation is visible and selected; the
  // last step of every part's draw.
  void drawCommon(TCanvas* canvas);
  TAnnotationPage* getPage() const;

  __TBasicSettings strBasic; // written by reset only; the parts keep their own
  TQKShape* const pOwner;
};

class TQKShape : public TMoveableObject {
public:
  explicit TQKShape(TAnnotationPage* pEditForm);
  ~TQKShape() override;

  void setRect(const TRect& r) override;
  TRect getRect() const override;
  int getGrabMask() const override;
  int getGrabSize() const override;
  bool hitTest(int x, int y) const override;
  bool dragTo(int x, int y) override;
  void beginMove(int x, int y) override;
  void endDrag() override;
  void beginResize(int x, int y, int nGrabId) override;
  TRect getBoundsRect() const override;
  int grabAt(int x, int y) const override;
  TCursor getCursor(int nGrabId, int x, int y) const override;

  // Shape, text and line; the badge is painted by drawNumber.
  void draw(TCanvas* canvas, TCanvas* background, bool bFast, bool bShadows);
  void drawNumber(TCanvas* canvas, TCanvas* background, int n);
  void drawGrabHandles(TCanvas* canvas, bool bActive);
  void exportSettings(TAnnotationSettings& out);
  void importSettings(const TAnnotationSettings& in);
  // A copy for pNewEditForm (or this annotation's page), with its own copy of
  // the picture; null when this annotation has no page. The caller owns it.
  std::unique_ptr<TQKShape> clone(TAnnotationPage* pNewEditForm = nullptr);

  void setName(const QString& name) { strSettings.strName = name; }
  QString getName() const { return strSettings.strName; }
  void setSelected(bool b) { strSettings.bSelected = b; }
  bool isSelected() const { return strSettings.bSelected; }
  void setVisible(bool b) { strSettings.bVisible = b; }
  bool isVisible() const { return strSettings.bVisible; }

  // First visible part in the order shape, line, text, number; else the
  // placeholder.
  TBasicObject* getMainObject() const;
  // First active part in the same order; else the placeholder.
  TBasicObject* getActiveObject() const;
  void setActiveObject(TBasicObject* part);
  // Activates the topmost visible part under the point (number, line, text,
  // shape); none when nothing is hit.
  void activatePartAt(int x, int y);
  TRect getMainRect() const;
  // (0, 0, 0, 0) while the shape is hidden.
  TRect getShapeRect() const;
  // The area covered, drop shadows included.
  TRect getExtentRect() const;
  // Inside the text box less its margins (16 left and right, 6 top and bottom).
  bool isInsideTextArea(int x, int y) const;
  void setShapeVisible(bool b);
  void setTextVisible(bool b);
  void setLineVisible(bool b);
  void setNumberVisible(bool b);
  // Shift every part so the shape's stored left (top) edge lands on x (y).
  void moveLeftTo(int x);
  void moveTopTo(int y);

  TAnnotationPage* getEditForm() const { return pEditForm; }
  int getBadgeNumber() const { return nBadgeNumber; }
  TTextObject* getTextObject() const { return pText.get(); }
  TLineObject* getLineObject() const { return pLine.get(); }
  TShapeObject* getShapeObject() const { return pShape.get(); }
  TNumberObject* getNumberObject() const { return pNumber.get(); }
  TBasicObject* getFrameObject() const { return pFrame.get(); }
  // The parts in routing order: shape, text, line, number.
  const std::array<TBasicObject*, 4>& getObjects() const { return vObjects; }

private:
  // The first active part in routing order, or null.
  TBasicObject* firstActivePart() const;
  void shiftParts(int dx, int dy);

  TAnnotationSettings strSettings;
  std::array<TBasicObject*, 4> vObjects{};
  TAnnotationPage* const pEditForm;
  std::unique_ptr<TTextObject> pText;
  std::unique_ptr<TNumberObject> pNumber;
  std::unique_ptr<TShapeObject> pShape;
  std::unique_ptr<TLineObject> pLine;
  std::unique_ptr<TBasicObject> pFrame;
  int nBadgeNumber = 0;
};
