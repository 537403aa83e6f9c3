// The note control: one line item of the annotation list dialog, the
// annotation's note as its number, a full stop, a blank and the note text,
// with a grip at its left by which the note is dragged onto another to
// change the numbering.
//
// The number prefix is protected: no key, paste, cut or drop changes it
// unless the program itself sets the text (bSilent). The first line is bold
// in the first font; further lines are regular in the annotation-window
// font and indented. The height follows the content; the dialog stacks the
// notes again whenever one changes height. Positions are the editor's: a
// line break counts one, while the text as read has CR LF breaks.
#pragma once
#include "platform/vcl/ComCtrls.h"

class TAnnotationCtrl;
class TPaintBox;
class QMimeData;

// What a note calls on the list it stands in (the page's annotation list
// dialog, which lives with the page, above this unit).
class TAnnotationCtrlHost {
public:
  virtual void relayoutEdits() = 0;
  virtual void focusPreviousEdit(TAnnotationCtrl* pAC) = 0;
  virtual void focusNextEdit(TAnnotationCtrl* pAC) = 0;
  // The note now carries number `to` instead of `from` (0: none).
  virtual void onEditNumberChanged(int from, int to) = 0;
  virtual void onEditChanged(TAnnotationCtrl* pAC) = 0;
  virtual void onEditLengthChanged(TAnnotationCtrl* pAC) = 0;
  virtual void onEditEntered(TAnnotationCtrl* pAC) = 0;
  virtual void onEditMouseDown(TAnnotationCtrl* pAC, TMouseButton Button, TShiftState Shift, int screenX,
                               int screenY) = 0;
  virtual TAnnotationCtrl* getSelectedEdit() = 0;
  // Every grip but pAC's (null: every grip) painted normally.
  virtual void clearDropHighlights(TAnnotationCtrl* pAC) = 0;
  // pWhat was dropped on the grip of pBeforeWhat: it goes before it.
  virtual void moveEditBefore(TAnnotationCtrl* pBeforeWhat, TAnnotationCtrl* pWhat) = 0;

protected:
  ~TAnnotationCtrlHost() = default;
};

class TAnnotationCtrl : public TRichEdit {
  Q_OBJECT
public:
  // The grip's Tag: it marks a grip as the source of a note drag.
  static constexpr intptr_t kGripTag = 4096;
  static constexpr int kGripWidth = 20;

  TAnnotationCtrl(QWidget* owner, int number, TAnnotationCtrlHost* form);
  ~TAnnotationCtrl() override;

  // "<nId>. "
  QString getPrefix() const;
  int getPrefixLength() const { return getPrefix().length(); }
  // Renumbers the note, keeping its text and the selection.
  void setNumber(int n);
  // The whole text := prefix + text, without change notifications.
  void setNoteText(const QString& text);
  // The whole text := exactly `text` (prefix included), without notifications.
  void setTextSilently(const QString& text);
  // The text after the prefix (CR LF line breaks).
  QString getNoteText() const;
  // Background after the focus, then a formatting pass.
  void updateAppearance();
  // First line bold in the first font, further lines regular, indented, in
  // the second font.
  void applyFormatting();
  // Paints the grip, highlighted as a drop target or not.
  void paintDragHandle(bool bHighlighted);
  // The grip takes the colour of the annotation's main part.
  void setGripColor(TColor color);
  TColor gripColor() const { return nGripColor; }
  TPaintBox* dragHandle() const { return pbDragHandle; }
  // The background the control shows now.
  TColor backgroundColor() const { return nBackground; }

  // Bounds requests: the grip at the left edge, 20 wide; the text right of
  // it with the asked width; ignored while the control has no parent.
  void SetBounds(int left, int top, int width, int height) override;
  // The grip shows and hides with the note.
  void setVisible(bool visible) override;
  // Pasted or dropped text: plain, and never over the prefix.
  void insertFromMimeData(const QMimeData* source) override;

  bool bFormatting = false;
  bool bSilent = false;
  int nLastHeight = 0;
  int nId = 0;
  int nLastLength = 0;
  TAnnotationCtrlHost* pAnnotationsForm = nullptr;
  // The text the annotation was last told of, or last given by the program.
  // Each note keeps its own: one shared by all made the same edit in a
  // second note, or typed again after an undo, never reach its annotation.
  QString lastSeenText;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  // Whether a change starting at `position` would touch the prefix (and
  // the program is not the one changing it).
  bool refusesChangeAt(int position) const;
  int selectionStart() const;
  // The caret's visual line and the document's line count.
  int caretLine() const;
  int lineCount() const;
  void onTextChanged();
  void onSizeRequested(const QSizeF& size);
  void setBackground(TColor color);
  void paintGrip();
  // The page told that the user is in this note (its annotation selected).
  void enter();
  void enterIfOwed();

  TPaintBox* pbDragHandle = nullptr;
  TColor nGripColor = clWhite;
  TColor nBackground = clWhite;
  bool bGripHighlighted = false;
  int nUpdating = 0;
  // The focus went with the window or to a menu, and came back without the
  // note being entered again.
  bool bLeftWithWindow = false;
  bool bEnterOwed = false;
};
