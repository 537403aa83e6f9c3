// The about box: the product's name and version for the host it runs in,
// and the maker's contacts as links opened by the desktop. It has no frame:
// dragging its picture, title or captions moves it, and its Close link,
// Enter and Escape close it. Also what the welcome dialog shares with it:
// the program's picture and the look of a link.
#pragma once
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"

#include <QColor>
#include <QImage>
#include <vector>

class TButton;
class TImage;
class TLabel;
class TPanel;

class TAboutForm : public TForm {
  Q_OBJECT
public:
  explicit TAboutForm(QWidget* owner = nullptr);

  void lblEmailClick(TObject* sender);
  void lblWebMouseDown();
  // The "Discussion:" link: the maker's support page.
  void Label2MouseDown();
  void lblCloseClick(TObject* sender);
  // Lets the window follow the mouse (no frame to drag it by).
  void moveWindow();

  TPanel* pnlMain;
  TImage* imgLogo;
  TLabel* lblAppName;
  TLabel* lblVersion;
  TLabel* lblContacts;
  TLabel* lblEmailCaption;
  TLabel* lblEmail;
  TLabel* lblWebCaption;
  TLabel* lblWeb;
  TLabel* Label1;
  TLabel* Label2;
  TLabel* lblClose;
  // Lies under the panel: Enter closes the box, the Close link is the
  // visible way.
  TButton* btnOK;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void FormShow(TObject* sender);
  // The controls whose mouse-down starts moving the window.
  std::vector<QWidget*> vDragHandles;
};

// Creates the about box over `owner`, shows it modally and deletes it.
void showAboutBox(QWidget* owner);

// "Ordelune v.<version>" in the standalone program, "Vornikap plugin for
// <host> v.<version>" in a browser host.
QString aboutTitle(THostMode mode, const QString& version);

// The maker's contact address (the about box's e-mail link).
QString makerContactAddress();

// The program's picture: a crescent moon in a viewfinder with an annotation
// arrow, on a night-blue tile; `size` pixels square (ARGB32).
QImage programLogoImage(int size);
// The text's pixel size, weight and colour.
void setTextLook(QWidget* widget, int pixelSize, bool bold, const QColor& colour);
// A label shown as a link: blue, underlined, with a hand cursor.
void styleAsLink(TLabel* label);
// Makes the frameless form's default "OK" button and, over it, a white panel
// covering the form but for a one-pixel frame of the form's grey; returns
// the panel.
TPanel* buildFramedPanel(TForm* form, TButton** okButton);
// Starts moving the form's window with the mouse, as dragging its caption
// would; nothing where the window system cannot.
void startWindowDrag(QWidget* form);
