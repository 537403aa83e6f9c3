// The annotation list dialog of an editor page ("Edit / Reorder
// annotations"): the notes of the page's annotations one below the other,
// numbered 1 to n in the page's order. The user edits a note in place,
// moves between notes with the arrow keys, right-clicks one for the page's
// annotation menu, and drags one by its grip onto another to renumber; the
// dialog renumbers, lays the notes out and passes every action on to the
// page, which keeps the annotations. Drags that started on the page's
// canvas and pass over the dialog stay the canvas's.
#pragma once
#include "annotation/uAnnotationCtrl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Types.h"

#include <array>
#include <deque>

class QLabel;
class TAnnotationCtrl;
class TEditForm;

class TAnnotationsForm : public TForm, public TAnnotationCtrlHost {
  Q_OBJECT
public:
  static constexpr int kHintHeight = 26;
  static constexpr int kMaxClientHeight = 400;

  // The owner must be an editor page ("pEditForm != NULL").
  explicit TAnnotationsForm(TEditForm* owner);
  // Deletes every note.
  ~TAnnotationsForm() override;

  // A new note under the others with the smallest number not in use (1 to
  // 998; 999 when every one is taken).
  TAnnotationCtrl* addEdit();
  // Removes and deletes one note (it must not be null); the notes below it
  // move up and are renumbered.
  void removeEdit(TAnnotationCtrl* pAC);
  // Refreshes every note's look.
  void refreshEdits();
  // The notes' area: left, top and width of the first, down to the bottom
  // of all of them; all zero without notes.
  void getEditsRect(TRect& r) const;
  int getEditsBottom() const;

  // What the notes call.
  void relayoutEdits() override;
  void focusPreviousEdit(TAnnotationCtrl* pAC) override;
  void focusNextEdit(TAnnotationCtrl* pAC) override;
  // A note of the dialog now carries `to` instead of `from` (0: none).
  void onEditNumberChanged(int from, int to) override;
  void onEditChanged(TAnnotationCtrl* pAC) override;
  void onEditLengthChanged(TAnnotationCtrl* pAC) override;
  void onEditEntered(TAnnotationCtrl* pAC) override;
  void onEditMouseDown(TAnnotationCtrl* pAC, TMouseButton Button, TShiftState Shift, int screenX, int screenY) override;
  TAnnotationCtrl* getSelectedEdit() override;
  void clearDropHighlights(TAnnotationCtrl* pAC) override;
  void moveEditBefore(TAnnotationCtrl* pBeforeWhat, TAnnotationCtrl* pWhat) override;
  void renumberEdits();

  // Events.
  void FormActivate(TObject* Sender);
  void FormKeyPress(TObject* Sender, QChar& Key);
  void FormResize(TObject* Sender);
  void PanelDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
  void PanelDragDrop(TObject* Sender, TObject* Source, int X, int Y);

  bool bActivated = false;
  TEditForm* const pEditForm;
  TScrollBox* Panel;                   // holds the notes
  QLabel* HintPanel;                   // the hint at the bottom
  std::deque<TAnnotationCtrl*> vEdits; // in number order; the dialog's

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // How many of the notes carry each number below 1000, kept as notes are
  // numbered and removed, so that a new note finds the first free number
  // without visiting every note.
  std::array<int, 1000> nNumberUses{};
  // The page a canvas drag over the dialog belongs to, when the dragged
  // object is its canvas.
  TEditForm* canvasDragPage(TObject* Source) const;
  void layoutChildren();
  // Client height := h (the hint panel included in it).
  void setClientHeight(int h);
};
