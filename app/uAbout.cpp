/*
 * Draws the program's picture and runs the modal about box that shows it. showAboutBox creates a
 * TAboutForm, whose constructor lays out the framed panel and labels, then has FormCreate fill in
 * the title and contact address. Left presses on the child controls reach eventFilter first: it
 * opens the web and forum links itself and turns a press on a drag handle into a window move,
 * while the mail and Close links are wired to OnClick. The outside links end in openLink, whose
 * failure callback may outlive the box.
 */
#include "app/uAbout.h"

#include "app/uProgram.h"
#include "base/uMiscUtils.h"
#include "base/uVornikapOptions.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

const QColor kNight(0x1B, 0x2A, 0x55);
const QColor kDusk(0x33, 0x52, 0x96);
const QColor kMoon(0xF6, 0xE7, 0xA6);
const QColor kArrow(0xF2, 0x8C, 0x28);
const QColor kCaptionGrey(0x80, 0x80, 0x80);
const QColor kFrameGrey(0x8A, 0x8F, 0x99);

// The viewfinder's four corners, the moon and the arrow pointing at it,
// inside `r`.
void drawLogoMark(QPainter& p, const QRectF& r) {
  // Positions are fractions of the width alone, so `r` is meant to be square: at top left (10, 30)
  // with s = 100, at(0.5, 0.5) is (60, 80).
  const double s = r.width();
  const QPointF o = r.topLeft();
  auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };

  QPen corner(Qt::white, s * 0.045, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  p.setPen(corner);
  p.setBrush(Qt::NoBrush);
  const double a = 0.16, b = 0.84, arm = 0.16;
  // dx and dy point from each corner towards the middle. The upper right one, (0.84, 0.16, -1, 1),
  // runs from (0.84, 0.32) up to the corner and then left to (0.68, 0.16).
  for (const auto& [cx, cy, dx, dy] :
       {std::tuple{a, a, 1, 1}, std::tuple{b, a, -1, 1}, std::tuple{a, b, 1, -1}, std::tuple{b, b, -1, -1}}) {
    QPainterPath path;
    path.moveTo(at(cx, cy + dy * arm));
    path.lineTo(at(cx, cy));
    path.lineTo(at(cx + dx * arm, cy));
    p.drawPath(path);
  }

  // The crescent: a disc with a smaller disc taken out towards the upper right.
  QPainterPath disc;
  disc.addEllipse(at(0.47, 0.47), s * 0.22, s * 0.22);
  QPainterPath bite;
  // The centres lie about 0.136 apart, more than the 0.03 by which the radii differ, so the bite
  // breaks through the disc's edge and leaves a crescent, not a ring.
  bite.addEllipse(at(0.58, 0.39), s * 0.19, s * 0.19);
  p.setPen(Qt::NoPen);
  p.setBrush(kMoon);
  p.drawPath(disc.subtracted(bite));

  // The annotation: an arrow from the lower right to the moon's edge.
  const QPointF tail = at(0.80, 0.78), tip = at(0.56, 0.58);
  QPen shaft(kArrow, s * 0.05, Qt::SolidLine, Qt::RoundCap);
  p.setPen(shaft);
  // Stops a quarter short, about 0.078 of the size from the tip and so inside the 0.12 long head;
  // the round cap cannot blunt the point.
  p.drawLine(tail, tip + (tail - tip) * 0.25);
  const QPointF dir = (tip - tail) / std::hypot(tip.x() - tail.x(), tip.y() - tail.y());
  const QPointF normal(-dir.y(), dir.x());
  const double head = s * 0.12;
  QPolygonF arrow{tip, tip - dir * head + normal * head * 0.55, tip - dir * head - normal * head * 0.55};
  p.setPen(Qt::NoPen);
  p.setBrush(kArrow);
  p.drawPolygon(arrow);
}

void drawStars(QPainter& p, const QSizeF& area, int count) {
  // A fixed scatter: the same picture every time.
  p.setPen(Qt::NoPen);
  quint32 seed = 0x9E3779B9u;
  auto next = [&seed] {
    // Relies on unsigned arithmetic wrapping modulo 2^32. The low 8 bits, the least random in such
    // a generator, are dropped; the other 24 divided by 2^24 give a value from 0 to just below 1.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1u << 24);
  };
  for (int i = 0; i < count; ++i) {
    const QPointF c(next() * area.width(), next() * area.height());
    // Radius from 0.6 to just under 1.5 pixels; the opacity below runs from 70 to 189, as int()
    // cuts next() * 120 to at most 119.
    const double r = 0.6 + next() * 0.9;
    p.setBrush(QColor(255, 255, 255, 70 + int(next() * 120)));
    p.drawEllipse(c, r, r);
  }
}

// The about box's left band: the night sky with the program's mark.
QImage aboutBandImage(int width, int height) {
  QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, kNight);
  sky.setColorAt(1, kDusk);
  p.fillRect(img.rect(), sky);
  drawStars(p, QSizeF(width, height), 28);
  // At the about box's 132 pixels the mark is 104 wide with 14 free on each side; the width must
  // stay above 28.
  const double mark = width - 28;
  drawLogoMark(p, QRectF((width - mark) / 2, 30, mark, mark));
  // Painting has to end before `img` is handed out, since the return value is made before `p`
  // would be destroyed.
  p.end();
  return img;
}

// Every mode but the two named gives "Firefox", even hmStandalone, which aboutTitle therefore
// handles before calling here.
QString hostName(THostMode mode) {
  switch (mode) {
  case hmIE:
    return QStringLiteral("Internet Explorer");
  case hmThunderbird:
    return QStringLiteral("Thunderbird");
  default:
    return QStringLiteral("Firefox");
  }
}

} // namespace

// ---------------------------------------------------------------- shared look

QImage programLogoImage(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  // Needed here, unlike in the band: the rounded tile leaves the corners unpainted, and a new
  // QImage's memory is uninitialised.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size);
  sky.setColorAt(0, kNight);
  sky.setColorAt(1, kDusk);
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
  drawLogoMark(p, QRectF(0, 0, size, size));
  p.end();
  return img;
}

void setTextLook(QWidget* w, int pixelSize, bool bold, const QColor& colour) {
  QFont f = w->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  w->setFont(f);
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, colour);
  w->setPalette(pal);
  // An auto-sized label takes the size of its text in the new font.
  if (auto* label = qobject_cast<TLabel*>(w)) label->SetCaption(label->Caption());
}

TPanel* buildFramedPanel(TForm* form, TButton** okButton) {
  form->setAutoFillBackground(true);
  QPalette grey = form->palette();
  grey.setColor(QPalette::Window, kFrameGrey);
  form->setPalette(grey);

  // Everything is placed from the form's present size, so the form is sized before the call: at
  // 416 by 260 the button sits at (330, 222) and the panel is 414 by 258.
  auto* ok = makeControl<TButton>(form, QStringLiteral("btnOK"), form->width() - 86, form->height() - 38, 75, 25);
  ok->SetCaption(QStringLiteral("OK"));
  ok->SetModalResult(mrOk);
  ok->SetDefault(true);
  *okButton = ok;

  auto* panel = makeControl<TPanel>(form, QStringLiteral("pnlMain"), 1, 1, form->width() - 2, form->height() - 2);
  panel->SetBevelOuter(bvNone);
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  // The button is covered rather than hidden because a hidden widget cannot hold the keyboard
  // focus.
  panel->raise();
  return panel;
}

void styleAsLink(TLabel* label) {
  QFont f = label->font();
  f.setUnderline(true);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor(0x00, 0x55, 0xCC));
  label->setPalette(pal);
  label->setCursor(Qt::PointingHandCursor);
  label->SetCaption(label->Caption());
}

// Expects a top-level form that already has its native window; otherwise windowHandle() is null
// and the call does nothing.
void startWindowDrag(QWidget* form) {
  // Offscreen and on window systems without the request this does nothing.
  if (QWindow* window = form->windowHandle()) window->startSystemMove();
}

QString makerContactAddress() { return QStringLiteral("support@ordelune.net"); }

QString aboutTitle(THostMode mode, const QString& version) {
  if (mode == hmStandalone) return QStringLiteral("Ordelune v.%1").arg(version);
  return QStringLiteral("Vornikap plugin for %1 v.%2").arg(hostName(mode), version);
}

void showAboutBox(QWidget* owner) {
  // An owner that goes while the box is up takes the box along.
  const QPointer<TAboutForm> box = new TAboutForm(owner);
  // Also runs when ShowModal throws. If the owner has already destroyed the box, the QPointer is
  // null and the delete does nothing.
  const auto release = qScopeGuard([&box] { delete box.data(); });
  box->ShowModal();
}

// ---------------------------------------------------------------- TAboutForm

TAboutForm::TAboutForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("AboutForm"));
  SetCaption(QStringLiteral("About"));
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  resize(416, 260);
  pnlMain = buildFramedPanel(this, &btnOK);

  imgLogo = makeControl<TImage>(pnlMain, QStringLiteral("imgLogo"), 0, 0, 132, 258);
  imgLogo->SetImage(aboutBandImage(132, 258));

  lblAppName = makeLabel(pnlMain, QStringLiteral("lblAppName"), QString(), 150, 24);
  lblAppName->SetWordWrap(true);
  lblAppName->SetBounds(150, 24, 250, 20);
  setTextLook(lblAppName, 15, true, kNight);
  lblVersion = makeLabel(pnlMain, QStringLiteral("lblVersion"), QString(), 150, 72);

  lblContacts = makeLabel(pnlMain, QStringLiteral("lblContacts"), QStringLiteral("Contacts"), 150, 96);
  setTextLook(lblContacts, 13, true, kNight);

  const int linkLeft = 236;
  lblEmailCaption = makeLabel(pnlMain, QStringLiteral("lblEmailCaption"), QStringLiteral("Email:"), 150, 124);
  lblEmail = makeLabel(pnlMain, QStringLiteral("lblEmail"), QString(), linkLeft, 124);
  lblWebCaption = makeLabel(pnlMain, QStringLiteral("lblWebCaption"), QStringLiteral("Web:"), 150, 147);
  // Shows the host only. makerSite() must include its scheme, or QUrl finds no host and the label
  // stays empty.
  lblWeb = makeLabel(pnlMain, QStringLiteral("lblWeb"), QUrl(makerSite()).host(), linkLeft, 147);
  Label1 = makeLabel(pnlMain, QStringLiteral("Label1"), QStringLiteral("Discussion:"), 150, 170);
  Label2 = makeLabel(pnlMain, QStringLiteral("Label2"), QStringLiteral("Support forum"), linkLeft, 170);
  for (TLabel* caption : {lblEmailCaption, lblWebCaption, Label1})
    setTextLook(caption, 12, false, kCaptionGrey);
  // styleAsLink comes second, as it replaces the black set here with the link's blue.
  for (TLabel* link : {lblEmail, lblWeb, Label2}) {
    setTextLook(link, 12, false, Qt::black);
    styleAsLink(link);
  }

  lblClose = makeLabel(pnlMain, QStringLiteral("lblClose"), QStringLiteral("Close"), 0, 226);
  setTextLook(lblClose, 12, true, Qt::black);
  styleAsLink(lblClose);
  // Placed once the styling has settled the width: the right edge stays 18 pixels inside the 414
  // pixel panel, so a label 40 wide starts at 356.
  lblClose->SetLeft(414 - 18 - lblClose->Width());

  lblEmail->OnClick = [this](TObject* s) { lblEmailClick(s); };
  lblClose->OnClick = [this](TObject* s) { lblCloseClick(s); };
  vDragHandles = {pnlMain, imgLogo, lblAppName, lblContacts, lblEmailCaption, lblWebCaption, Label1};
  for (QWidget* w : vDragHandles)
    w->installEventFilter(this);
  for (TLabel* link : {lblEmail, lblWeb, Label2, lblClose})
    link->installEventFilter(this);
  OnShow = [this](TObject* s) { FormShow(s); };

  FormCreate();
  btnOK->setFocus(Qt::OtherFocusReason);
}

void TAboutForm::FormCreate() {
  // Without a program object the version is empty and the title ends in "v.".
  const QString version = _pProgram ? _pProgram->getVersionString() : QString();
  lblAppName->SetCaption(aboutTitle(getHostMode(), version));
  lblVersion->SetVisible(false);
  lblEmail->SetCaption(makerContactAddress());
}

void TAboutForm::FormShow(TObject*) { setWindowIcon(smallDialogIcon()); }

namespace {

// Hands a link of the box to the desktop; tells the user when nothing
// opened it, which the desktop may tell only seconds later (the box may be
// gone by then).
void openLink(TAboutForm* box, const QUrl& address, const QString& whenFailed) {
  // The callback may run after this function has returned, so it keeps its own copy of the text
  // and a QPointer that turns null when the box is destroyed.
  ol::shell::openAddress(address, [owner = QPointer<TAboutForm>(box), whenFailed] {
    MessageBox(owner && owner->isVisible() ? owner.data() : nullptr, whenFailed, QStringLiteral("Error"),
               MB_OK | MB_ICONERROR | MB_TOPMOST);
  });
}

void openWebLink(TAboutForm* box, const QString& address) {
  openLink(box, QUrl(address, QUrl::StrictMode),
           QStringLiteral("The page \"%1\" could not be opened.\r\n"
                          "Please check that a web browser is installed and set as the default one.")
               .arg(address));
}

} // namespace

void TAboutForm::lblEmailClick(TObject*) {
  playClickSound();
  // In the standalone program the address ends in ?subject=%22Ordelune%22; fromEncoded takes it as
  // already encoded.
  const QString product = isStandalone() ? QStringLiteral("Ordelune") : QStringLiteral("Vornikap");
  // The subject's quotes travel percent-encoded.
  const QByteArray address = QByteArrayLiteral("mailto:") + makerContactAddress().toUtf8() +
                             QByteArrayLiteral("?subject=") +
                             QUrl::toPercentEncoding(QLatin1Char('"') + product + QLatin1Char('"'));
  openLink(this, QUrl::fromEncoded(address, QUrl::StrictMode),
           QStringLiteral("No mail program could create the message.\r\n"
                          "Please check that a mail program is installed and set as the default one."));
}

void TAboutForm::lblWebMouseDown() {
  playClickSound();
  openWebLink(this, makerSite());
}

void TAboutForm::Label2MouseDown() {
  playClickSound();
  // The path brings its own slash, so makerSite() is expected to end without one.
  openWebLink(this, makerSite() + QStringLiteral("/sup/frm12.htm"));
}

void TAboutForm::lblCloseClick(TObject*) {
  playClickSound();
  // Only ends the modal loop; the form is deleted later, by showAboutBox, and not inside its own
  // handler.
  SetModalResult(mrOk);
}

void TAboutForm::moveWindow() { startWindowDrag(this); }

void TAboutForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    SetModalResult(mrOk);
    return;
  }
  TForm::keyPressEvent(event);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
  // The type is tested first because the cast is valid only for a mouse event. Other buttons and
  // events go to the base class.
  if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
    return TForm::eventFilter(watched, event);
  // A press is taken where it lands: one on a link never goes on to the
  // panel under it, which would start moving the window (and, under a
  // window manager, leave the move waiting for the next click).
  if (watched == lblWeb) {
    ol::vcl::runGuarded([this] { lblWebMouseDown(); });
    return true;
  }
  if (watched == Label2) {
    ol::vcl::runGuarded([this] { Label2MouseDown(); });
    return true;
  }
  // The mail and Close links act on the click; their press is theirs.
  if (watched == lblEmail || watched == lblClose) return true;
  // Returning true ends the press here; passed on from a label or the picture, it could reach the
  // panel, itself a handle, and ask for a second move.
  if (std::find(vDragHandles.begin(), vDragHandles.end(), watched) != vDragHandles.end()) {
    moveWindow();
    return true;
  }
  return TForm::eventFilter(watched, event);
}
