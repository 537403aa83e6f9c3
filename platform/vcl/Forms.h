// VCL's form: a top-level window with a caption, a position rule, a window
// state and a modal result. ShowModal runs through the UI seam, so a test's
// script answers it instead of a real loop; the real loop ends when the
// modal result becomes non-zero (a button with a ModalResult sets it), when
// the form is closed (mrCancel) or hidden.
#pragma once
#include "platform/vcl/Controls.h"

#include <QCursor>
#include <QWidget>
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

private:
  std::map<int, QCursor> mCursors;
};

extern TScreen* Screen;
