// VCL's form: a top-level window with a caption, a position rule, a window
// state and a modal result. ShowModal runs through the UI seam, so a test's
// script answers it instead of a real loop; the real loop ends when the
// modal result becomes non-zero (a button with a ModalResult sets it), when
// the form is closed (mrCancel) or hidden.
#pragma once
#include "platform/vcl/Controls.h"

#include <QCursor>
#include <QHash>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <map>

class QEventLoop;
class TButton;

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

class TForm : public QWidget, public TControl {
  Q_OBJECT
public:
  // `owner` becomes the Qt parent of the window (it is destroyed with it and
  // stays above it); null makes an independent window.
  explicit TForm(QWidget* owner = nullptr);
  ~TForm() override;

  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& caption) { setWindowTitle(caption); }

  int ModalResult() const { return nModalResult; }
  // While the form runs modally, a non-zero value ends the modal loop.
  void SetModalResult(int result);
  int ShowModal();
  bool Modal() const { return bModal; }

  void Show();
  void Hide() { hide(); }
  // A modal form ends with mrCancel; any other form hides.
  void Close();

  TPosition Position() const { return nPosition; }
  void SetPosition(TPosition p) { nPosition = p; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  // Window flags change only while the form is hidden (Qt re-creates the
  // native window); set them before showing it.
  TFormStyle FormStyle() const { return nFormStyle; }
  void SetFormStyle(TFormStyle style);
  TFormBorderStyle BorderStyle() const { return nBorderStyle; }
  void SetBorderStyle(TFormBorderStyle style);

  // Outer bounds, frame included (the frame is 0 until the window manager
  // has framed the window).
  int Left() const override;
  int Top() const override;
  int Width() const override;
  int Height() const override;
  void SetBounds(int left, int top, int width, int height) override;
  int FrameWidth() const;
  int FrameHeight() const;

  // Moves the form to the centre of the primary screen.
  void CenterOnScreen();

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int runModalLoop();
  void applyWindowFlags();
  TButton* findButton(bool wantDefault) const;

  int nModalResult = 0;
  bool bModal = false;
  QEventLoop* pModalLoop = nullptr;
  TPosition nPosition = poDesigned;
  TFormStyle nFormStyle = fsNormal;
  TFormBorderStyle nBorderStyle = bsSizeable;
};

// The form that contains a control (its top-level TForm), or null.
TForm* GetParentForm(QWidget* control);

class QKeyEvent;
namespace ol::vcl {
// A form's key preview, as VCL's, sees a key once, where it arrives, before
// the control does. A preview built on an application event filter is
// called again for every parent the key goes on to while no widget has
// taken it; so a preview that lets a key through hands it on here instead:
// a copy goes to the control and, not taken, up its parents as usual, while
// this preview (`preview`) is told to let it pass; the key itself ends here.
// Other previews still see the copy once.
void passKeyOn(const void* preview, QObject* receiver, QKeyEvent* key);
// A key that `preview` handed on is under way: that preview lets it pass.
bool isPassingKeyOn(const void* preview);
} // namespace ol::vcl

// VCL's screen object, as far as the system uses it: the cursor list, in
// which a program registers its own cursors under numbers. VCL's negative
// numbers are the standard cursors; a number nobody registered gives the
// default arrow.
class TScreen {
public:
  QCursor Cursors(int number) const;
  void SetCursors(int number, const QCursor& cursor);
  bool HasCursor(int number) const { return mCursors.count(number) != 0; }
  void RemoveCursor(int number) { mCursors.erase(number); }
  // The cursor shown over the whole application (crDefault: each control's
  // own); one level of Qt's override cursor.
  int Cursor() const { return nCursor; }
  void SetCursor(int number);

private:
  std::map<int, QCursor> mCursors;
  int nCursor = 0;
};

extern TScreen* Screen;

class TScrollBox;

// One scroll bar of a scroll box: whether it shows, and the scroll position
// (the content's pixel at the client area's edge).
class TControlScrollBar {
public:
  bool Visible() const;
  // A hidden bar takes no room; the content can still be scrolled in code.
  void SetVisible(bool on);
  int Position() const;
  // Limited to 0 .. Range - client extent.
  void SetPosition(int position);
  // The content's extent along the bar.
  int Range() const;
  // The bar's thickness while shown.
  int Size() const;

private:
  friend class TScrollBox;
  TControlScrollBar(TScrollBox* box, Qt::Orientation orientation) : pBox(box), nOrientation(orientation) {}
  TScrollBox* pBox;
  Qt::Orientation nOrientation;
};

using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;

// A box whose controls scroll. The controls placed in it are children of
// Content(), which is kept as large as their extent (VCL's automatic range);
// both bars start visible and appear only when the range needs them, until
// the program sets them itself. The client area is the box less its shown
// bars; the box has no frame.
class TScrollBox : public QScrollArea, public TControl {
  Q_OBJECT
public:
  explicit TScrollBox(QWidget* parent = nullptr);
  ~TScrollBox() override;

  QWidget* Content() const { return widget(); }
  TControlScrollBar* HorzScrollBar() { return &horz; }
  TControlScrollBar* VertScrollBar() { return &vert; }
  int ClientWidth() const override;
  int ClientHeight() const override;
  // Sizes the content to its children's extent now (it also follows them
  // by itself).
  void UpdateRange();

  TNotifyEvent OnResize;
  TMouseWheelEvent OnMouseWheel;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TControlScrollBar;
  // A shown control of the content went from `before` to `now` (empty when
  // it is no longer shown): the range follows.
  void controlChanged(const QRect& before, const QRect& now);
  TControlScrollBar horz{this, Qt::Horizontal};
  // Where each shown control of the content lies: a control that goes is
  // already half destroyed when its parent hears of it.
  QHash<const QObject*, QRect> shownControls;
  TControlScrollBar vert{this, Qt::Vertical};
  bool bUpdatingRange = false;
};
