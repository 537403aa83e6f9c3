// The upload dialog itself: its pages, stored settings and secrets, page
// selection, enabled states and the fields mirrored between pages. The run
// is in uNewUploaderRun.cpp, the settings file in uNewUploaderSettings.cpp.
#include "upload/uNewUploader.h"

#include "net/uKeyringNote.h"

#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "net/uProxySettingsForm.h"
#include "platform/secret/SecretStore.h"
#include "platform/shell/DroppedFiles.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "upload/uImagePropertiesForm.h"
#include "upload/uServiceClients.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpressionValidator>

namespace {

constexpr int kClientWidth = 807;
constexpr int kClientHeight = 654;
constexpr int kHolderLeft = 180;
// 807 - 180 - 8 = 619 pixels; the group boxes on the pages take 20 less, 599, which the placing of
// the keyring notes depends on.
constexpr int kHolderWidth = kClientWidth - kHolderLeft - 8;
constexpr int kHolderHeight = 606;
constexpr int kButtonWidth = 130;
constexpr int kButtonHeight = 80;
constexpr int kCategoryCaption = 24;

// A stored value that is not in the file.
const QString kAbsent = QStringLiteral("\x1b<absent>");

TEdit* edit(QWidget* parent, const QString& name, int left, int top, int width) {
  return makeControl<TEdit>(parent, name, left, top, width, 21);
}

TEdit* passwordEdit(QWidget* parent, const QString& name, int left, int top, int width) {
  TEdit* e = edit(parent, name, left, top, width);
  e->SetPasswordChar(QLatin1Char('*'));
  return e;
}

// A check box or radio button in its design-time state (which fires nothing).
template <class T>
T* choice(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width, bool checked) {
  auto* c = makeControl<T>(parent, name, left, top, width, 17);
  c->SetCaption(caption);
  c->setChecked(checked);
  return c;
}
// Plain function pointers to the two instances of the template, so that they are called like the
// other helpers here.
constexpr auto check = choice<TCheckBox>;
constexpr auto radio = choice<TRadioButton>;

TGroupBox* group(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                 int height) {
  auto* g = makeControl<TGroupBox>(parent, name, left, top, width, height);
  g->SetCaption(caption);
  return g;
}

TLabel* greyLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, bool bold) {
  // The label is made without a caption and gets it last, so that it is sized with the final
  // weight of its font.
  TLabel* l = makeLabel(parent, name, QString(), left, top);
  QFont f = l->font();
  f.setBold(bold);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: #808080"));
  l->SetCaption(caption);
  return l;
}

// A blue, underlined label that acts as a link; the address (or the
// explanation) is its hint.
TLabel* linkLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                  const QString& hint) {
  // The hint is more than a tooltip: lblGoogleRegisterClick opens the sender's hint, so a label
  // wired to that handler must carry an address there. A label whose hint is an explanation needs
  // a handler of its own, as lblHTTPXMLHint has.
  TLabel* l = makeLabel(parent, name, QString(), left, top);
  QFont f = l->font();
  f.setUnderline(true);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: blue"));
  l->setCursor(Qt::PointingHandCursor);
  l->SetHint(hint);
  l->SetCaption(caption);
  return l;
}

// The target buttons' glyphs: a rounded square in the target's colour with
// its initials.
QIcon targetGlyph(QColor colour, const QString& initials) {
  QPixmap pixmap(40, 40);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(130));
  // The half-pixel offsets centre the one-pixel outline on whole pixels, from 2.5 to 37.5 within
  // the 40-pixel square, so that it stays sharp. Two initials get a smaller font than one so that
  // they fit inside.
  p.drawRoundedRect(QRectF(2.5, 2.5, 35, 35), 7, 7);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(initials.size() > 1 ? 14 : 20);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(2, 2, 36, 36), Qt::AlignCenter, initials);
  return QIcon(pixmap);
}

} // namespace

// The order of the steps matters. buildFrame makes pnlHolder, which the pages need as their
// parent; the ImageShack page copies a caption from the Quillpix page, and the HTTP page one from
// the FTP page. FormCreate comes last because it loads stored values into the controls, restores
// the last target and so needs all pages and buttons to exist.
TUploadForm::TUploadForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("UploadForm"));
  SetCaption(QStringLiteral("Upload images"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(kClientWidth, kClientHeight);
  // A settings file dropped anywhere on the dialog is imported (as a copy:
  // the program it comes from keeps it).
  ol::shell::acceptDroppedFiles(
      this, [this](const QStringList& files) { ol::vcl::runGuarded([&] { importSettingsFile(files); }); });
  setAcceptDrops(true);

  buildFrame();
  buildQuillpixPage();
  buildFlickrPage();
  buildPicasaPage();
  buildImageShackPage();
  buildFTPPage();
  buildHTTPPage();
  // The pages were added to the holder after this label and so lie above it; raising it brings it
  // back to the front.
  lblImagesInfo->raise();

  OnShow = [this](TObject* s) { FormShow(s); };
  FormCreate();
}

TUploadForm::~TUploadForm() {
  // An exception that left a destructor would end the program, so a failure while storing the
  // settings is reported through the application's handler instead.
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
}

// ---------------------------------------------------------------- building

void TUploadForm::buildFrame() {
  CategoryPanelGroup1 = makeControl<TPanel>(this, QStringLiteral("CategoryPanelGroup1"), 0, 0, kHolderLeft - 6,
                                            kClientHeight);
  CategoryPanelGroup1->SetBevelOuter(bvNone);
  CategoryPanelGroup1->setAutoFillBackground(true);
  QPalette pal = CategoryPanelGroup1->palette();
  pal.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
  CategoryPanelGroup1->setPalette(pal);

  struct TTarget {
    // The address of the form's own button field, through which makeCategory hands back the button
    // it has made.
    TSpeedButton** button;
    const char* name;
    const char* caption;
    QColor colour;
    const char* initials;
  };
  const auto makeCategory = [&](const QString& name, const QString& caption, int top,
                                std::initializer_list<TTarget> targets) {
    // The height starts at 0 and is set once the buttons are in. The first category, with three
    // buttons, ends at 24 + 3 * 80 + 4 = 268 pixels, and the second is placed below it at 4 + 268
    // + 8 = 280.
    auto* panel = makeControl<TPanel>(CategoryPanelGroup1, name, 4, top, kHolderLeft - 14, 0);
    panel->SetBevelOuter(bvNone);
    auto* title = new QLabel(panel);
    title->setObjectName(name + QStringLiteral("Caption"));
    title->setGeometry(0, 0, panel->width(), kCategoryCaption - 2);
    title->setText(QLatin1Char(' ') + caption);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(11);
    title->setFont(f);
    title->setAutoFillBackground(true);
    QPalette tp = title->palette();
    tp.setColor(QPalette::Window, QColor(0xC8, 0xD0, 0xDC));
    title->setPalette(tp);
    int y = kCategoryCaption;
    for (const TTarget& t : targets) {
      auto* b = makeControl<TSpeedButton>(panel, QString::fromLatin1(t.name), (panel->width() - kButtonWidth) / 2, y,
                                          kButtonWidth, kButtonHeight);
      b->SetCaption(QString::fromLatin1(t.caption));
      b->setIcon(targetGlyph(t.colour, QString::fromLatin1(t.initials)));
      b->setIconSize(QSize(40, 40));
      b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      b->SetFlat(true);
      // The buttons share a group that may have no button pressed. selectPage needs that: it
      // releases the clicked button again and marks the chosen target by a bold caption.
      b->SetGroupIndex(1);
      b->SetAllowAllUp(true);
      b->OnClick = [this](TObject* s) { selectPage(s); };
      *t.button = b;
      y += kButtonHeight;
    }
    panel->resize(panel->width(), y + 4);
    return panel;
  };
  // Flickr's button is made hidden and never shown; it takes no room.
  CategoryPanel1 = makeCategory(QStringLiteral("CategoryPanel1"), QStringLiteral("Image hosting services"), 4,
                                {{&btnQuillpix, "btnQuillpix", "Quillpix", QColor(0x2E, 0x8B, 0x57), "Q"},
                                 {&btnPicasa, "btnPicasa", "Picasa", QColor(0xD2, 0x69, 0x1E), "P"},
                                 {&btnImageShack, "btnImageShack", "ImageShack", QColor(0x1E, 0x5A, 0xA8), "IS"}});
  // The hidden button still has to exist: engineButton lists it at index 1, and selectPage goes
  // through all six entries and uses each without a null check.
  btnFlickr = makeControl<TSpeedButton>(CategoryPanel1, QStringLiteral("btnFlickr"), 0, 0, kButtonWidth,
                                        kButtonHeight);
  btnFlickr->SetCaption(QStringLiteral("Flickr"));
  btnFlickr->SetGroupIndex(1);
  btnFlickr->SetAllowAllUp(true);
  btnFlickr->SetVisible(false);
  btnFlickr->OnClick = [this](TObject* s) { selectPage(s); };
  CategoryPanel2 = makeCategory(QStringLiteral("CategoryPanel2"), QStringLiteral("Custom web resources"),
                                CategoryPanel1->Top() + CategoryPanel1->Height() + 8,
                                {{&btnCustomHTTP, "btnCustomHTTP", "Custom HTTP", QColor(0x6A, 0x5A, 0xCD), "H"},
                                 {&btnCustomFTP, "btnCustomFTP", "Custom FTP", QColor(0x70, 0x70, 0x70), "F"}});

  pnlHolder = makeControl<TPanel>(this, QStringLiteral("pnlHolder"), kHolderLeft, 8, kHolderWidth, kHolderHeight);
  pnlHolder->SetBevelOuter(bvNone);

  lblImagesInfo = makeLabel(pnlHolder, QStringLiteral("lblImagesInfo"), QString(), 0, 5);
  QFont bold = lblImagesInfo->font();
  bold.setBold(true);
  lblImagesInfo->setFont(bold);
  lblImagesInfo->setStyleSheet(QStringLiteral("color: white; background-color: silver"));
  lblImagesInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblImagesInfo->setCursor(Qt::PointingHandCursor);

  const int bottom = kClientHeight - 33;
  btnSetupImageType = makeControl<TButton>(this, QStringLiteral("btnSetupImageType"), kHolderLeft, bottom, 190, 25);
  btnSetupImageType->SetCaption(QStringLiteral("Setup image type and size..."));
  btnSetupImageType->OnClick = [this](TObject* s) { btnSetupImageTypeClick(s); };
  btnUpload = makeControl<TButton>(this, QStringLiteral("btnUpload"), kClientWidth - 8 - 100, bottom, 100, 25);
  btnUpload->SetCaption(QStringLiteral("Upload"));
  btnUpload->SetDefault(true);
  btnUpload->OnClick = [this](TObject* s) { btnUploadClick(s); };
  btnProxySettings = makeControl<TButton>(this, QStringLiteral("btnProxySettings"), btnUpload->Left() - 8 - 170,
                                          bottom, 170, 25);
  btnProxySettings->SetCaption(QStringLiteral("Setup proxy settings..."));
  btnProxySettings->OnClick = [this](TObject* s) { btnProxySettingsClick(s); };

  // Hidden edit boxes carry values that have no visible control, so that the form's ordinary
  // loading and saving covers them. selectPage writes the target's number into this one and
  // FormCreate reads it back after loading; "0" stands for the first target until something is
  // stored.
  edtLastUsedEngine = edit(this, QStringLiteral("edtLastUsedEngine"), 0, 0, 40);
  edtLastUsedEngine->SetText(QStringLiteral("0"));
  edtLastUsedEngine->SetVisible(false);
  edtLastUsedPath = edit(this, QStringLiteral("edtLastUsedPath"), 0, 0, 40);
  edtLastUsedPath->SetVisible(false);
}

// Makes an empty page as a plain child of the holder, not as a sheet of a page control. All pages
// fill the same rectangle, and selectPage decides which one shows.
TTabSheet* TUploadForm::makePage(const QString& name, const QString& caption, const QString& header) {
  auto* page = new TTabSheet(nullptr);
  page->setParent(pnlHolder);
  page->SetName(name);
  page->SetCaption(caption);
  page->setGeometry(0, 0, kHolderWidth, kHolderHeight);
  // Pages start hidden, so pageOnView finds none until selectPage has run for the first time.
  page->setVisible(false);

  auto* bar = new QLabel(page);
  // selectPage looks the bar up by this composed name in order to move the image count into it; a
  // change to the prefix or to the page's name must be made there too.
  bar->setObjectName(QStringLiteral("lblHeader") + name);
  bar->setGeometry(0, 0, kHolderWidth, 28);
  bar->setText(header);
  QFont f = bar->font();
  f.setBold(true);
  f.setPixelSize(15);
  bar->setFont(f);
  bar->setStyleSheet(QStringLiteral("color: white; background-color: silver"));

  TLabel* save = linkLabel(page, QStringLiteral("lblSaveSettings") + name, QStringLiteral("Save settings to file..."),
                           10, kHolderHeight - 20,
                           QStringLiteral("Use this option if you work with different server configurations"));
  save->OnClick = [this](TObject* s) { saveSettingsToFile(s); };
  return page;
}

void TUploadForm::buildQuillpixPage() {
  TabSheet1 = makePage(QStringLiteral("TabSheet1"), QStringLiteral("Quillpix"), QStringLiteral(" Upload to Quillpix"));
  TGroupBox* auth = group(TabSheet1, QStringLiteral("GroupBox1"), QStringLiteral(" Quillpix Authorization "), 10, 40,
                          kHolderWidth - 20, 200);
  Label36 = greyLabel(auth, QStringLiteral("Label36"),
                      QStringLiteral("If correct user name and password specified, the uploaded image\r\nwill be added "
                                     "to the list of pictures for this user."),
                      12, 22, true);
  radQpUploadAnonymously =
      radio(auth, QStringLiteral("radQpUploadAnonymously"),
            QStringLiteral("Upload images anonymously (you won't be able to delete them after upload)"), 12, 62, 560,
            true);
  // The radio buttons of this box exclude each other because they share a parent. The "Share with"
  // pair further down has another box as its parent and so forms a choice of its own.
  radQpUploadToAccount =
      radio(auth, QStringLiteral("radQpUploadToAccount"), QStringLiteral("Upload images into my account"), 12, 86,
            230, false);
  lblRegisterNow = linkLabel(auth, QStringLiteral("lblRegisterNow"), QStringLiteral("Register now..."), 250, 88,
                             quillpixLoginPage());
  lblQpUser = makeLabel(auth, QStringLiteral("lblQpUser"), QStringLiteral("User:"), 32, 117);
  edtQpUser = edit(auth, QStringLiteral("edtQpUser"), 110, 114, 220);
  lblQpPassword = makeLabel(auth, QStringLiteral("lblQpPassword"), QStringLiteral("Password:"), 32, 145);
  edtQpPassword = passwordEdit(auth, QStringLiteral("edtQpPassword"), 110, 142, 220);
  chkQpRememberPassword =
      check(auth, QStringLiteral("chkQpRememberPassword"), QStringLiteral("Remember password"), 110, 170, 200, true);

  TGroupBox* info = group(TabSheet1, QStringLiteral("GroupBox2"), QStringLiteral(" Specify additional information "),
                          10, 250, kHolderWidth - 20, 300);
  const int w = info->width() - 24;
  makeLabel(info, QStringLiteral("Label37"), QStringLiteral("Title:"), 12, 24);
  edtQpTitle = edit(info, QStringLiteral("edtQpTitle"), 12, 40, w);
  makeLabel(info, QStringLiteral("Label38"), QStringLiteral("Description:"), 12, 70);
  memQpDescription = makeControl<TMemo>(info, QStringLiteral("memQpDescription"), 12, 86, w, 80);
  memQpDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  makeLabel(info, QStringLiteral("Label39"),
            QStringLiteral("Tags (a space-separated list of tags to apply to the image):"), 12, 176);
  edtQpTags = edit(info, QStringLiteral("edtQpTags"), 12, 192, w);
  makeLabel(info, QStringLiteral("Label41"), QStringLiteral("Share with:"), 12, 228);
  radQpPrivate = radio(info, QStringLiteral("radQpPrivate"), QStringLiteral("Only you"), 100, 227, 100, true);
  radQpPublic = radio(info, QStringLiteral("radQpPublic"), QStringLiteral("Anyone"), 210, 227, 100, false);
  chkQpHideFromGalleries =
      check(info, QStringLiteral("chkQpHideFromGalleries"),
            QStringLiteral("But hide it from public galleries (it's invisible for others)"), 100, 254, 480, false);

  // The handlers are connected at the end, when the fields they touch on this page exist. The link
  // handler serves several labels, since it takes the address from whichever label was clicked.
  lblRegisterNow->OnClick = [this](TObject* s) { lblGoogleRegisterClick(s); };
  for (TRadioButton* r : {radQpUploadAnonymously, radQpUploadToAccount})
    r->OnClick = [this](TObject* s) { checkAccessibility(s); };
  edtQpTitle->OnChange = [this](TObject* s) { onTitleChanged(s); };
  memQpDescription->OnChange = [this](TObject* s) { onDescriptionChanged(s); };
  edtQpTags->OnChange = [this](TObject* s) { onTagsChanged(s); };
}

void TUploadForm::buildFlickrPage() {
  TabSheet2 = makePage(QStringLiteral("TabSheet2"), QStringLiteral("Flickr"), QStringLiteral(" Upload to Flickr"));
  grpFlickrAuthorization = group(TabSheet2, QStringLiteral("grpFlickrAuthorization"), QStringLiteral(" Authorization "),
                                 10, 40, kHolderWidth - 20, 170);
  lblFlickrAuthWarning =
      greyLabel(grpFlickrAuthorization, QStringLiteral("lblFlickrAuthWarning"),
                QStringLiteral("Vornikap requires your authorization before it can upload images on Flickr."), 12, 22,
                true);
  lblFlickrAuthDescr = greyLabel(grpFlickrAuthorization, QStringLiteral("lblFlickrAuthDescr"),
                                 QStringLiteral("Autorizing is a simple process which take place in your web browser. "
                                                "\r\nWhen you're finished, return to Vornikap to complete authorization "
                                                "and begin uploading images on Flickr."),
                                 12, 44, false);
  lblFlickrAuthDescr->SetWordWrap(true);
  // With automatic sizing off, the text wraps inside fixed bounds: the box is 599 pixels wide,
  // which leaves 575 for the label.
  lblFlickrAuthDescr->SetAutoSize(false);
  lblFlickrAuthDescr->SetBounds(12, 44, grpFlickrAuthorization->width() - 24, 44);
  lblFlickrSuccessAuth = greyLabel(
      grpFlickrAuthorization, QStringLiteral("lblFlickrSuccessAuth"),
      QStringLiteral("You've successfully authorized Vornikap and it is ready to upload images on Flickr!"), 12, 22,
      true);
  // This label lies at the same place as the warning, 12 by 22, so just one of the two may be
  // visible. checkAccessibility swaps them according to the token.
  lblFlickrSuccessAuth->SetVisible(false);
  Label7 = makeLabel(grpFlickrAuthorization, QStringLiteral("Label7"), QStringLiteral("Connected as:"), 12, 98);
  lblFlickrAuthStatus =
      makeLabel(grpFlickrAuthorization, QStringLiteral("lblFlickrAuthStatus"), QStringLiteral("Not connected"), 100, 98);
  btnFlickrAuthorization =
      makeControl<TButton>(grpFlickrAuthorization, QStringLiteral("btnFlickrAuthorization"), 12, 126, 130, 25);
  btnFlickrAuthorization->SetCaption(QStringLiteral("Authorize..."));
  btnFlickrAuthorization->OnClick = [this](TObject* s) { btnFlickrAuthorizationClick(s); };

  grpFlickrImageOptions = group(TabSheet2, QStringLiteral("grpFlickrImageOptions"),
                                QStringLiteral(" Specify additional information "), 10, 220, kHolderWidth - 20, 330);
  TGroupBox* g = grpFlickrImageOptions;
  const int w = g->width() - 24;
  makeLabel(g, QStringLiteral("Label1"), QStringLiteral("Title:"), 12, 24);
  edtFlickrImageTitle = edit(g, QStringLiteral("edtFlickrImageTitle"), 12, 40, w);
  makeLabel(g, QStringLiteral("Label2"), QStringLiteral("Description:"), 12, 70);
  memFlickrDescription = makeControl<TMemo>(g, QStringLiteral("memFlickrDescription"), 12, 86, w, 80);
  memFlickrDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  makeLabel(g, QStringLiteral("Label3"), QStringLiteral("Tags (a space-separated list of tags to apply to the image):"),
            12, 176);
  edtFlickrImageTags = edit(g, QStringLiteral("edtFlickrImageTags"), 12, 192, w);
  makeLabel(g, QStringLiteral("Label4"), QStringLiteral("Share with:"), 12, 228);
  radFlickrPrivate = radio(g, QStringLiteral("radFlickrPrivate"), QStringLiteral("Only you"), 100, 227, 120, true);
  chkFlickrFriendsCanSee =
      check(g, QStringLiteral("chkFlickrFriendsCanSee"), QStringLiteral("Your friends"), 120, 250, 150, true);
  chkFlickrFamilyCanSee =
      check(g, QStringLiteral("chkFlickrFamilyCanSee"), QStringLiteral("Your family"), 120, 273, 150, false);
  radFlickrPublic = radio(g, QStringLiteral("radFlickrPublic"), QStringLiteral("Anyone"), 100, 298, 120, false);

  // The token and the user name live in hidden edit boxes. The token is one of secretEdits and so
  // goes to the keyring, while the user name is stored with the rest of the form.
  edtFlickrAuthToken = edit(TabSheet2, QStringLiteral("edtFlickrAuthToken"), 0, 0, 40);
  edtFlickrAuthToken->SetVisible(false);
  edtFlickrUser = edit(TabSheet2, QStringLiteral("edtFlickrUser"), 0, 0, 40);
  edtFlickrUser->SetVisible(false);

  for (TRadioButton* r : {radFlickrPrivate, radFlickrPublic})
    r->OnClick = [this](TObject* s) { checkAccessibility(s); };
  // The keyring may deliver the token after the page is built, and connecting or disconnecting
  // changes it as well; reacting to the text keeps the status line and the button's caption right
  // in all these cases.
  for (TEdit* e : {edtFlickrAuthToken, edtFlickrUser})
    e->OnChange = [this](TObject* s) { checkAccessibility(s); };
  edtFlickrImageTitle->OnChange = [this](TObject* s) { onTitleChanged(s); };
  memFlickrDescription->OnChange = [this](TObject* s) { onDescriptionChanged(s); };
  edtFlickrImageTags->OnChange = [this](TObject* s) { onTagsChanged(s); };
}

void TUploadForm::buildPicasaPage() {
  TabSheet3 = makePage(QStringLiteral("TabSheet3"), QStringLiteral("Picasa"), QStringLiteral(" Upload to Picasa"));
  TGroupBox* auth = group(TabSheet3, QStringLiteral("GroupBox3"), QStringLiteral(" Picasa Authorization "), 10, 40,
                          kHolderWidth - 20, 200);
  Label10 = greyLabel(auth, QStringLiteral("Label10"),
                      QStringLiteral("Picasa requires user authorization. \r\nIf you don't have an account, please "
                                     "click this link to register."),
                      12, 22, true);
  // The link lies over the words "this link" of the text above.
  const QFontMetrics bold(Label10->font());
  const int linkLeft = 12 + bold.horizontalAdvance(QStringLiteral("If you don't have an account, please click "));
  // The link is a child of Label10, not of the group box, so the label's own left offset of 12 is
  // taken off again, and one line spacing puts it on the second line of the text.
  lblGoogleRegister = linkLabel(Label10, QStringLiteral("lblGoogleRegister"), QString(), linkLeft - 12,
                                bold.lineSpacing(), picasaStartPage());
  QFont lf = lblGoogleRegister->font();
  lf.setBold(true);
  lblGoogleRegister->setFont(lf);
  // The filled background covers the same words of the label underneath, which would otherwise
  // show through the link.
  lblGoogleRegister->setAutoFillBackground(true);
  lblGoogleRegister->SetCaption(QStringLiteral("this link"));
  makeLabel(auth, QStringLiteral("Label11"), QStringLiteral("User's email:"), 12, 75);
  edtGoogleUsername = edit(auth, QStringLiteral("edtGoogleUsername"), 110, 72, 260);
  greyLabel(auth, QStringLiteral("Label12"),
            QStringLiteral("(the full e-mail address including its domain is required,\r\ne.g. "
                           "john.smith@example.com)"),
            110, 96, false);
  makeLabel(auth, QStringLiteral("Label13"), QStringLiteral("Password:"), 12, 138);
  edtGooglePassword = passwordEdit(auth, QStringLiteral("edtGooglePassword"), 110, 135, 260);
  chkGoogleRememberPassword = check(auth, QStringLiteral("chkGoogleRememberPassword"),
                                    QStringLiteral("Remember password"), 110, 163, 200, true);

  TGroupBox* info = group(TabSheet3, QStringLiteral("GroupBox4"), QStringLiteral(" Specify additional information "),
                          10, 250, kHolderWidth - 20, 130);
  const int w = info->width() - 24;
  makeLabel(info, QStringLiteral("Label14"), QStringLiteral("Title:"), 12, 24);
  edtGoogleImageTitle = edit(info, QStringLiteral("edtGoogleImageTitle"), 12, 40, w);
  makeLabel(info, QStringLiteral("Label15"),
            QStringLiteral("Tags (a comma-separated list of tags to apply to the image):"), 12, 70);
  etdGoogleImageTags = edit(info, QStringLiteral("etdGoogleImageTags"), 12, 86, w);

  lblGoogleRegister->OnClick = [this](TObject* s) { lblGoogleRegisterClick(s); };
  edtGoogleImageTitle->OnChange = [this](TObject* s) { onTitleChanged(s); };
  // This field separates tags with commas and the other pages use spaces; onTagsChanged translates
  // between the two forms.
  etdGoogleImageTags->OnChange = [this](TObject* s) { onTagsChanged(s); };
}

void TUploadForm::buildImageShackPage() {
  TabSheet4 =
      makePage(QStringLiteral("TabSheet4"), QStringLiteral("ImageShack"), QStringLiteral(" Upload to ImageShack"));
  TGroupBox* auth = group(TabSheet4, QStringLiteral("GroupBox5"), QStringLiteral(" ImageShack Authorization "), 10, 40,
                          kHolderWidth - 20, 200);
  // The text is taken from the Quillpix page, which must therefore be built before this one.
  lblImageShackComment = greyLabel(auth, QStringLiteral("lblImageShackComment"), Label36->Caption(), 12, 22, true);
  chkImageShackUseLoginCredentials = check(auth, QStringLiteral("chkImageShackUseLoginCredentials"),
                                           QStringLiteral("Upload images into my account"), 12, 64, 230, false);
  Label40 = linkLabel(auth, QStringLiteral("Label40"), QStringLiteral("Register now..."), 250, 66,
                      imageShackRegisterPage());
  lblUser = makeLabel(auth, QStringLiteral("lblUser"), QStringLiteral("User:"), 32, 97);
  edtImageShackUser = edit(auth, QStringLiteral("edtImageShackUser"), 110, 94, 220);
  lblPassword = makeLabel(auth, QStringLiteral("lblPassword"), QStringLiteral("Password:"), 32, 125);
  edtImageShackPassword = passwordEdit(auth, QStringLiteral("edtImageShackPassword"), 110, 122, 220);
  chkImageShackRememberPassword = check(auth, QStringLiteral("chkImageShackRememberPassword"),
                                        QStringLiteral("Remember password"), 110, 150, 200, true);

  TGroupBox* info = group(TabSheet4, QStringLiteral("GroupBox6"), QStringLiteral(" Specify additional information "),
                          10, 250, kHolderWidth - 20, 110);
  makeLabel(info, QStringLiteral("Label16"),
            QStringLiteral("Tags (a space-separated list of tags to apply to the image):"), 12, 24);
  edtImageShackTags = edit(info, QStringLiteral("edtImageShackTags"), 12, 40, info->width() - 24);
  chkImageShackImagePublic =
      check(info, QStringLiteral("chkImageShackImagePublic"), QStringLiteral("This image is public"), 12, 76, 300, true);

  chkImageShackUseLoginCredentials->OnClick = [this](TObject* s) { checkAccessibility(s); };
  Label40->OnClick = [this](TObject* s) { lblGoogleRegisterClick(s); };
  edtImageShackTags->OnChange = [this](TObject* s) { onTagsChanged(s); };
}

void TUploadForm::buildFTPPage() {
  TabSheet5 = makePage(QStringLiteral("TabSheet5"), QStringLiteral("FTP"),
                       QStringLiteral(" Upload to Custom FTP resource"));
  TGroupBox* server = group(TabSheet5, QStringLiteral("GroupBox7"), QStringLiteral(" FTP server details "), 10, 40,
                            kHolderWidth - 20, 150);
  makeLabel(server, QStringLiteral("Label17"), QStringLiteral("Server:"), 12, 27);
  edtFTPServer = edit(server, QStringLiteral("edtFTPServer"), 90, 24, 250);
  makeLabel(server, QStringLiteral("Label18"), QStringLiteral("Port:"), 352, 27);
  edtFTPPort = edit(server, QStringLiteral("edtFTPPort"), 384, 24, 50);
  edtFTPPort->SetText(QStringLiteral("21"));
  // The pattern keeps out everything but digits while the user types. An empty text passes as
  // well, since the star also matches no digits at all.
  edtFTPPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtFTPPort));
  chkFTPPassive = check(server, QStringLiteral("chkFTPPassive"), QStringLiteral("Passive mode"), 446, 26, 130, true);
  makeLabel(server, QStringLiteral("Label19"), QStringLiteral("Directory:"), 12, 57);
  edtFTPPath = edit(server, QStringLiteral("edtFTPPath"), 90, 54, 250);
  makeLabel(server, QStringLiteral("Label20"), QStringLiteral("Username:"), 12, 87);
  edtFTPUser = edit(server, QStringLiteral("edtFTPUser"), 90, 84, 200);
  makeLabel(server, QStringLiteral("Label22"), QStringLiteral("Password:"), 12, 117);
  edtFTPPassword = passwordEdit(server, QStringLiteral("edtFTPPassword"), 90, 114, 200);
  chkFTPRememberPassword = check(server, QStringLiteral("chkFTPRememberPassword"), QStringLiteral("Remember password"),
                                 300, 116, 200, true);

  TGroupBox* link = group(TabSheet5, QStringLiteral("GroupBox8"),
                          QStringLiteral(" Specify how to create a link for the uploaded picture "), 10, 200,
                          kHolderWidth - 20, 190);
  Label29 = greyLabel(link, QStringLiteral("Label29"),
                      QStringLiteral("Vornikap needs to know what link should it open after successful uploading."), 12,
                      22, true);
  radFTPUseDefaultLink =
      radio(link, QStringLiteral("radFTPUseDefaultLink"), QStringLiteral("Use default FTP link"), 12, 48, 300, true);
  // This box belongs to the default link alone; checkAccessibility disables it as soon as the
  // template is chosen, and enables the template's fields instead.
  chkFTPIncludeAuthInfo =
      check(link, QStringLiteral("chkFTPIncludeAuthInfo"),
            QStringLiteral("Include auth info used for uploading the picture (if specified)"), 32, 71, 560, true);
  radFTPTemplate = radio(link, QStringLiteral("radFTPTemplate"),
                         QStringLiteral("Create a link for the uploaded image:"), 12, 97, 300, false);
  edtFTPTemplate = edit(link, QStringLiteral("edtFTPTemplate"), 32, 121, 250);
  edtFTPTemplate->SetText(QStringLiteral("http://yoursite url/"));
  lblFTPPlus = makeLabel(link, QStringLiteral("lblFTPPlus"), QStringLiteral("+"), 288, 124);
  // The caption stays empty here and is filled in FormCreate. edtFTPTemplateChange reads it as the
  // sample file name for the preview below.
  lblFTPFilename = makeLabel(link, QStringLiteral("lblFTPFilename"), QString(), 300, 124);
  lblFTPComment = greyLabel(link, QStringLiteral("lblFTPComment"), QStringLiteral("E.g you will get the following link:"),
                            32, 154, true);
  lblFTPTemplateResult = greyLabel(link, QStringLiteral("lblFTPTemplateResult"), QString(), 270, 154, false);

  for (TRadioButton* r : {radFTPUseDefaultLink, radFTPTemplate})
    r->OnClick = [this](TObject* s) { checkAccessibility(s); };
  edtFTPTemplate->OnChange = [this](TObject* s) { edtFTPTemplateChange(s); };
}

void TUploadForm::buildHTTPPage() {
  TabSheet6 = makePage(QStringLiteral("TabSheet6"), QStringLiteral("HTTP"),
                       QStringLiteral(" Upload to Custom HTTP Resource"));
  Label28 = greyLabel(TabSheet6, QStringLiteral("Label28"),
                      QStringLiteral("You can easily integrate Vornikap with third party image hosting service"
                                     "\r\nor bug tracking engine."),
                      12, 36, true);
  TGroupBox* post = group(TabSheet6, QStringLiteral("GroupBox9"), QStringLiteral(" Setup POST request "), 10, 72,
                          kHolderWidth - 20, 250);
  const int w = post->width() - 24;
  makeLabel(post, QStringLiteral("Label23"), QStringLiteral("Specify the URL to POST to:"), 12, 22);
  edtHTTPURL = edit(post, QStringLiteral("edtHTTPURL"), 12, 38, w);
  makeLabel(post, QStringLiteral("Label24"), QStringLiteral("Setup the fields to include in the request:"), 12, 68);
  lvHTTPPostParams = makeControl<TListView>(post, QStringLiteral("lvHTTPPostParams"), 12, 84, w - 100, 110);
  lvHTTPPostParams->AddColumn(QStringLiteral("Parameter"), 150);
  lvHTTPPostParams->AddColumn(QStringLiteral("Value"), 150);
  btnHTTPAdd = makeControl<TButton>(post, QStringLiteral("btnHTTPAdd"), 12 + w - 90, 84, 90, 25);
  btnHTTPAdd->SetCaption(QStringLiteral("Add.."));
  btnHTTPEdit = makeControl<TButton>(post, QStringLiteral("btnHTTPEdit"), 12 + w - 90, 114, 90, 25);
  btnHTTPEdit->SetCaption(QStringLiteral("Edit..."));
  btnHTTPDelete = makeControl<TButton>(post, QStringLiteral("btnHTTPDelete"), 12 + w - 90, 144, 90, 25);
  btnHTTPDelete->SetCaption(QStringLiteral("Delete"));
  makeLabel(post, QStringLiteral("Label25"),
            QStringLiteral("Specify the field name used for sending the image content:"), 12, 207);
  edtHTTPUploadValueName = edit(post, QStringLiteral("edtHTTPUploadValueName"), 12, 223, 300);
  edtHTTPUploadValueName->SetHint(
      QStringLiteral("It's required to specify a field name used for sending the image content"));

  TGroupBox* reply = group(TabSheet6, QStringLiteral("GroupBox10"), QStringLiteral(" Setup response "), 10, 332,
                           kHolderWidth - 20, 150);
  // The same sentence as on the FTP page, read from that page's label, so buildFTPPage has to run
  // first.
  Label21 = greyLabel(reply, QStringLiteral("Label21"), Label29->Caption(), 12, 22, true);
  radHTTPRawResponse = radio(reply, QStringLiteral("radHTTPRawResponse"),
                             QStringLiteral("The server sends the link  in the message body"), 12, 48, 500, true);
  radHTTPXMLResponse =
      radio(reply, QStringLiteral("radHTTPXMLResponse"),
            QStringLiteral("The server sends the link in XML, please parse the tag named:"), 12, 74, 420, false);
  edtHTTPXMLTag = edit(reply, QStringLiteral("edtHTTPXMLTag"), 436, 72, 120);
  lblHTTPXMLHint = linkLabel(reply, QStringLiteral("lblHTTPXMLHint"), QStringLiteral("Other fields parsed by Vornikap ?"),
                             32, 97,
                             QStringLiteral("Click to see other fields that Vornikap can use for handling the upload "
                                            "process"));
  radHTTPNoResponse = radio(reply, QStringLiteral("radHTTPNoResponse"),
                            QStringLiteral("No link is sent in response, simply direct user to: "), 12, 120, 330, false);
  edtHTTPDirectTo = edit(reply, QStringLiteral("edtHTTPDirectTo"), 346, 118, reply->width() - 358);

  for (TRadioButton* r : {radHTTPRawResponse, radHTTPXMLResponse, radHTTPNoResponse})
    r->OnClick = [this](TObject* s) { checkAccessibility(s); };
  // These two are Qt signals and not the controls' own events, so the handlers are wrapped in
  // runGuarded here, as the one for dropped files is. A change of selection matters because Edit
  // and Delete are enabled only while a row is selected; a double click on a row does the same as
  // the Edit button.
  lvHTTPPostParams->connect(lvHTTPPostParams, &QTreeWidget::itemSelectionChanged, this,
                            [this] { ol::vcl::runGuarded([this] { checkAccessibility(lvHTTPPostParams); }); });
  lvHTTPPostParams->connect(lvHTTPPostParams, &QTreeWidget::itemDoubleClicked, this,
                            [this] { ol::vcl::runGuarded([this] { btnHTTPEditClick(lvHTTPPostParams); }); });
  btnHTTPAdd->OnClick = [this](TObject* s) { btnHTTPAddClick(s); };
  btnHTTPEdit->OnClick = [this](TObject* s) { btnHTTPEditClick(s); };
  btnHTTPDelete->OnClick = [this](TObject* s) { btnHTTPDeleteClick(s); };
  lblHTTPXMLHint->OnClick = [this](TObject* s) { showXMLInfo(s); };
}

// A page's position in this array is its target's number, which is also what the settings store.
// engineButton must list the buttons in the same order: FTP is 4 and HTTP is 5, although the frame
// shows HTTP above FTP. Reordering either list alone would pair a button with the wrong page.
std::array<TTabSheet*, 6> TUploadForm::pages() const {
  return {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5, TabSheet6};
}

TSpeedButton* TUploadForm::engineButton(int engine) const {
  const std::array<TSpeedButton*, 6> buttons{btnQuillpix, btnFlickr,    btnPicasa,
                                             btnImageShack, btnCustomFTP, btnCustomHTTP};
  // A number outside 0 to 5, as a stored setting may hold, gives null and never reads past the
  // array; callers that pass a stored number have to test for it.
  return engine >= 0 && engine < 6 ? buttons[static_cast<size_t>(engine)] : nullptr;
}

TTabSheet* TUploadForm::enginePage(int engine) const {
  return engine >= 0 && engine < 6 ? pages()[static_cast<size_t>(engine)] : nullptr;
}

TTabSheet* TUploadForm::pageOnView() const {
  // Visibility is asked relative to the holder, because FormCreate selects a page before the
  // dialog is on screen, when a plain isVisible would be false for all of them.
  for (TTabSheet* page : pages())
    if (page->isVisibleTo(pnlHolder)) return page;
  return nullptr;
}

// ---------------------------------------------------------------- lifecycle

void TUploadForm::FormCreate() {
  bFreeOnClose = false;
  _ProxySettings = nullptr;
  lblFTPFilename->SetCaption(QStringLiteral("file_to_upload.jpg"));
  pImageProperties = std::make_unique<TImagePropertiesForm>(this);
  _ProxySettings = new TProxySettings(this);
  pFormOptions = std::make_unique<TRegistryOptions>(this, settingsRoot() + QStringLiteral("\\UploadForm"));
  // The order from here on is needed. Loading comes before the keyring notes are wired, so the
  // loaded values do not call their handlers; the notes exist before loadSecrets, whose answers
  // refresh them; and loadSecrets reads from the options object made above.
  pFormOptions->load();
  makeKeyringNotes();
  loadSecrets();

  bool ok = false;
  // A text that is not a number leaves ok false, and the target then falls back to the first
  // button below.
  const int stored = static_cast<int8_t>(edtLastUsedEngine->Text().toInt(&ok));
  // A stored target whose button is hidden (Flickr) would show its page
  // while the images went to another target: it counts as no target.
  TSpeedButton* button = ok ? engineButton(stored) : nullptr;
  // isHidden is true for a button that was hidden explicitly. isVisible would not do here, since
  // before the dialog is shown it is false for all the buttons.
  if (!button || button->isHidden() || stored == engQuillpix) button = btnQuillpix;
  // The click goes through selectPage like one by the user, which sets the target, its page, the
  // header's image count and the enabled states in one go.
  button->Click();
  edtFTPTemplateChange(edtFTPTemplate);
}

void TUploadForm::FormShow(TObject*) {
  // The texts are made when the dialog is shown because the pages are handed over after
  // construction, through addEditForm. One page gives "(1 image selected)" and three give "(3
  // images selected)".
  const int n = static_cast<int>(vEditForms.size());
  lblImagesInfo->SetCaption(
      QStringLiteral("(%1 image%2 selected)").arg(n).arg(n > 1 ? QStringLiteral("s") : QString()));
  QString hint = QStringLiteral("The following images will be uploaded:\r\n");
  for (TEditForm* page : vEditForms) hint += QStringLiteral("\r\n \u2022 %1").arg(pageName(page));
  lblImagesInfo->SetHint(hint);
  // The new caption has changed the label's width, so it must be aligned to the right again. The
  // null event asks for that step alone, without the base class's handling.
  resizeEvent(nullptr);
  setWindowIcon(smallDialogIcon());
}

void TUploadForm::FormDestroy() {
  // The image dialog is also a child widget of this form. It is destroyed here through its owner
  // pointer, before the base class deletes the remaining children, so it is not deleted twice.
  pImageProperties.reset();
  // The proxy dialog is deleted here just when it is still this form's child; with another parent,
  // its lifetime is left to that parent.
  if (_ProxySettings && _ProxySettings->parentWidget() == this) {
    delete _ProxySettings;
    _ProxySettings = nullptr;
  }
  // The state is stored while the edit boxes still exist, and whatever the modal result was, so a
  // cancelled upload keeps the entries too.
  if (pFormOptions) storeFormState();
  pFormOptions.reset();
}

// The pointer is kept as it is, without taking ownership, so a page must outlive its use here. The
// order of the calls counts: the first page added gives the size that the image dialog shows.
void TUploadForm::addEditForm(TEditForm* page) { vEditForms.push_back(page); }

void TUploadForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    SetModalResult(mrCancel);
    return;
  }
  TForm::keyPressEvent(event);
}

void TUploadForm::closeEvent(QCloseEvent* event) {
  TForm::closeEvent(event);
  // Deletion is put off to the event loop because this handler still runs on the object. A close
  // that was refused leaves the form alive.
  if (event->isAccepted() && bFreeOnClose) deleteLater();
}

void TUploadForm::resizeEvent(QResizeEvent* event) {
  if (event) TForm::resizeEvent(event);
  // The holder's width can be used although the label's parent is a page's header bar, because
  // page and bar both start at the holder's left edge and are as wide as it is. Twenty pixels stay
  // free at the right.
  if (lblImagesInfo) lblImagesInfo->SetLeft(pnlHolder->Width() - lblImagesInfo->Width() - 20);
}

// ---------------------------------------------------------------- settings and secrets

std::vector<TUploadForm::TPasswordRule> TUploadForm::passwordRules() const {
  // makeKeyringNotes itself asks for these rules before it has made the notes, so a box that has
  // no note yet gives null. The rules are built afresh at each call and therefore show the notes
  // once they are in the map.
  const auto note = [this](const TCheckBox* box) {
    const auto it = mKeyringNotes.find(box);
    return it == mKeyringNotes.end() ? nullptr : it->second;
  };
  return {{edtQpPassword, chkQpRememberPassword, note(chkQpRememberPassword)},
          {edtGooglePassword, chkGoogleRememberPassword, note(chkGoogleRememberPassword)},
          {edtImageShackPassword, chkImageShackRememberPassword, note(chkImageShackRememberPassword)},
          {edtFTPPassword, chkFTPRememberPassword, note(chkFTPRememberPassword)}};
}

void TUploadForm::makeKeyringNotes() {
  for (const TPasswordRule& r : passwordRules()) {
    // Right of the box's caption where the row has room, else under it.
    QWidget* parent = r.pRemember->parentWidget();
    const int captionEnd = r.pRemember->Left() + r.pRemember->sizeHint().width() + 8;
    const int width = 250;
    // The password boxes lie in groups 599 pixels wide, so caption and note must end by 591. The
    // FTP box starts at 300, which would leave 591 - 300 - 8 - 250 = 33 pixels for the box and its
    // caption; its note therefore goes underneath, at 116 + 17 + 2 = 135.
    const bool beside = captionEnd + width <= parent->width() - 8;
    mKeyringNotes[r.pRemember] =
        makeKeyringNote(parent, r.pRemember->objectName().replace(QLatin1String("chk"), QLatin1String("lbl")) +
                                    QStringLiteral("Note"),
                        beside ? captionEnd : r.pRemember->Left() + 18,
                        beside ? r.pRemember->Top() + 1 : r.pRemember->Top() + r.pRemember->Height() + 2, width);
  }
  // A second pass, because each handler refreshes the notes of all the boxes and so needs them all
  // to exist. The rules are fetched again as the first list still held null notes.
  for (const TPasswordRule& r : passwordRules()) {
    r.pRemember->OnClick = [this](TObject*) { updateKeyringNotes(); };
    r.pPassword->OnChange = [this](TObject*) { updateKeyringNotes(); };
  }
  ol::secret::watch(this, [this] { updateKeyringNotes(); });
}

// The last argument says whether the password is one to be kept: the box is ticked and the field
// is not empty. rememberSecrets stores under the same two conditions, so the two must change
// together.
void TUploadForm::updateKeyringNotes() {
  for (const TPasswordRule& r : passwordRules())
    updateKeyringNote(r.pNote, secretKey(r.pPassword), r.pRemember->Checked() && !r.pPassword->Text().isEmpty());
}

std::vector<TEdit*> TUploadForm::secretEdits() const {
  // This list decides which fields are looked up in the keyring, written to it and kept out of the
  // settings file. A new password field has to be added here, or its text would be saved with the
  // ordinary fields. The Flickr token has no "Remember" box and so is kept whenever it is not
  // empty.
  return {edtQpPassword, edtGooglePassword, edtImageShackPassword, edtFTPPassword, edtFlickrAuthToken};
}

std::vector<QWidget*> TUploadForm::excludeUnrememberedPasswords() const {
  std::vector<QWidget*> out;
  // The boxes are read at the time of the call, so a box unticked in this session already counts
  // when the state is stored.
  for (const TPasswordRule& r : passwordRules())
    if (!r.pRemember->Checked()) out.push_back(r.pPassword);
  return out;
}

QString TUploadForm::secretKey(const TEdit* edit) const {
  // The key joins the settings file's name, the settings root and the field's object name, so
  // different settings files keep separate passwords. Renaming a field or changing this format
  // makes the entries already stored impossible to find.
  return getSettingsFileName() + QLatin1Char(':') + settingsRoot() + QStringLiteral("\\UploadForm:") +
         edit->objectName();
}

void TUploadForm::loadSecrets() {
  bool legacy = false;
  for (TEdit* e : secretEdits()) {
    // The default is a marker and not an empty string, because a key that is present but empty
    // must still be noticed: it sets the legacy flag, and the key is then cleared from the file.
    const QString stored = pFormOptions->readString(e->objectName(), kAbsent);
    if (stored != kAbsent) {
      // An older settings file held it in the clear: it moves to the keyring.
      e->SetText(stored);
      legacy = true;
    } else {
      // The keyring may answer later (it may ask the user first); what the
      // user has typed by then stays.
      const QString before = e->Text();
      // The answer may arrive after this function has returned, so the lambda copies the field and
      // its former text. An untouched field takes the value found, or becomes empty when there is
      // none; the notes are refreshed even when the text stays as it was.
      ol::secret::lookup(secretKey(e), this, [this, e, before](const std::optional<QString>& found) {
        if (e->Text() == before) e->SetText(found.value_or(QString()));
        updateKeyringNotes();
      });
    }
  }
  // One value found in the file is enough to store the state at once, so that the clear text goes
  // now and not when the dialog is destroyed.
  if (legacy) storeFormState();
}

// Brings the keyring in line with the fields. An entry is removed, not just left alone, when its
// box is unticked or its field is empty; otherwise an old password would come back the next time
// the dialog opens.
void TUploadForm::rememberSecrets() {
  const std::vector<QWidget*> forgotten = excludeUnrememberedPasswords();
  for (TEdit* e : secretEdits()) {
    const bool forget = std::find(forgotten.begin(), forgotten.end(), e) != forgotten.end();
    if (forget || e->Text().isEmpty())
      ol::secret::remove(secretKey(e));
    else
      ol::secret::store(secretKey(e), QStringLiteral("Ordelune upload: ") + e->objectName(), e->Text());
  }
  updateKeyringNotes();
}

void TUploadForm::storeFormState() {
  rememberSecrets();
  // The secrets never go into the file: saving deletes their keys, so a
  // value an older version wrote goes too.
  pFormOptions->vNotSaved.clear();
  // The list is filled from empty, so a second call, such as the one at destruction after
  // loadSecrets has already stored, does not list a field twice.
  for (TEdit* e : secretEdits()) pFormOptions->vNotSaved.push_back(e);
  pFormOptions->save();
}

// ---------------------------------------------------------------- page selection and states

void TUploadForm::selectPage(TObject* sender) {
  // Goes through all six targets so that the earlier page is hidden and its bold caption undone in
  // the same pass that shows the new ones. The chosen button is recognised by comparing pointers,
  // so the sender must be one of the target buttons.
  const auto allPages = pages();
  for (int i = 0; i < 6; ++i) {
    TSpeedButton* button = engineButton(i);
    const bool chosen = button == sender;
    allPages[static_cast<size_t>(i)]->setVisible(chosen);
    QFont f = button->font();
    f.setBold(chosen && !button->isHidden());
    button->setFont(f);
    // The target changes only for a button that is not hidden, so nEngine cannot come to name a
    // target that the user has no button for.
    if (chosen && !button->isHidden()) nEngine = static_cast<int8_t>(i);
  }
  // The bold caption marks the choice, so the button is released again and does not stay pressed.
  if (auto* b = dynamic_cast<TSpeedButton*>(sender)) b->SetDown(false);
  // The images' count sits in the header bar of the page on view.
  if (TTabSheet* page = pageOnView()) {
    if (auto* bar = page->findChild<QLabel*>(QStringLiteral("lblHeader") + page->objectName())) {
      // Giving a widget a new parent hides it in Qt, so it has to be shown again afterwards.
      lblImagesInfo->setParent(bar);
      lblImagesInfo->show();
    }
  }
  lblImagesInfo->raise();
  // This must follow the loop, since checkAccessibility looks at nEngine to decide which page's
  // controls to set.
  checkAccessibility(sender);
  // Writing the number into the hidden edit box is what gets the choice stored with the form.
  edtLastUsedEngine->SetText(QString::number(nEngine));
}

void TUploadForm::checkAccessibility(TObject*) {
  // Derives the enabled and visible states of the chosen target's page from the current values of
  // its controls, so it can be called at any time and as often as needed. The sender is not used.
  // Pages that are not chosen are left as they are and brought up to date when selectPage switches
  // to them. Picasa has nothing that depends on another control and falls to the default.
  switch (nEngine) {
  case engQuillpix: {
    const bool account = radQpUploadToAccount->Checked();
    for (TControl* c : std::initializer_list<TControl*>{lblRegisterNow, chkQpRememberPassword, edtQpPassword, edtQpUser,
                                                        lblQpPassword, lblQpUser})
      c->SetEnabled(account);
    // An anonymous upload leaves "Anyone" as the one choice, so it is checked here and "Only you"
    // is disabled below. Going back to the account enables "Only you" again but does not select
    // it.
    if (radQpUploadAnonymously->Checked()) radQpPublic->SetChecked(true);
    radQpPrivate->SetEnabled(account);
    break;
  }
  case engFlickr: {
    const bool priv = radFlickrPrivate->Checked();
    chkFlickrFriendsCanSee->SetEnabled(priv);
    chkFlickrFamilyCanSee->SetEnabled(priv);
    // A token that is not empty is all that counts as being connected; the user name is just
    // displayed. The status, the button's caption and the three texts all follow from this one
    // test.
    const bool token = !edtFlickrAuthToken->Text().isEmpty();
    lblFlickrAuthStatus->SetCaption(token ? edtFlickrUser->Text() : QStringLiteral("Not connected"));
    btnFlickrAuthorization->SetCaption(token ? QStringLiteral("Disconnect user") : QStringLiteral("Authorize..."));
    lblFlickrSuccessAuth->SetVisible(token);
    lblFlickrAuthWarning->SetVisible(!token);
    lblFlickrAuthDescr->SetVisible(!token);
    break;
  }
  case engImageShack: {
    const bool account = chkImageShackUseLoginCredentials->Checked();
    for (TControl* c : std::initializer_list<TControl*>{edtImageShackPassword, edtImageShackUser, lblPassword, lblUser,
                                                        chkImageShackRememberPassword})
      c->SetEnabled(account);
    break;
  }
  case engCustomFTP: {
    // The two ways to make a link exclude each other: the template enables its field and preview,
    // and the default link enables the box about the login.
    const bool templ = radFTPTemplate->Checked();
    for (TControl* c : std::initializer_list<TControl*>{edtFTPTemplate, lblFTPPlus, lblFTPFilename, lblFTPComment,
                                                        lblFTPTemplateResult})
      c->SetEnabled(templ);
    chkFTPIncludeAuthInfo->SetEnabled(!templ);
    edtFTPTemplateChange(edtFTPTemplate);
    break;
  }
  case engCustomHTTP: {
    const bool xml = radHTTPXMLResponse->Checked();
    edtHTTPXMLTag->SetEnabled(xml);
    lblHTTPXMLHint->SetEnabled(xml);
    edtHTTPDirectTo->SetEnabled(radHTTPNoResponse->Checked());
    // Edit and Delete need a row to work on. Deleting the selected row or clicking beside the rows
    // can leave none, in which case both are disabled.
    const bool row = lvHTTPPostParams->Selected() != nullptr;
    btnHTTPEdit->SetEnabled(row);
    btnHTTPDelete->SetEnabled(row);
    break;
  }
  default: break;
  }
}

void TUploadForm::edtFTPTemplateChange(TObject*) {
  // The two texts are joined as they are, with no separator added: a template ending in "pics/"
  // gives "pics/file_to_upload.jpg", while "pics" would give "picsfile_to_upload.jpg".
  lblFTPTemplateResult->SetCaption(edtFTPTemplate->Text() + lblFTPFilename->Caption());
}

void TUploadForm::btnFlickrAuthorizationClick(TObject* sender) {
  // One button serves both directions, and the token decides which. Disconnecting empties the two
  // hidden fields here; the token's keyring entry is removed the next time the state is stored,
  // because rememberSecrets removes entries whose field is empty.
  if (!edtFlickrAuthToken->Text().isEmpty()) {
    edtFlickrAuthToken->SetText(QString());
    edtFlickrUser->SetText(QString());
  } else {
    startFlickrAuthorization();
  }
  checkAccessibility(sender);
}

void TUploadForm::lblGoogleRegisterClick(TObject* sender) {
  // The cast gives null for a null sender or one that is not a label, and the click is then
  // ignored.
  auto* label = dynamic_cast<TLabel*>(sender);
  if (!label) return;
  ShellExecute(this, QStringLiteral("open"), label->Hint(), QString(), QString(), SW_SHOWNORMAL);
}

void TUploadForm::btnProxySettingsClick(TObject*) {
  if (_ProxySettings) _ProxySettings->ShowModal();
}

void TUploadForm::btnSetupImageTypeClick(TObject*) {
  // Without a page there is no size to offer and front() would be undefined, so nothing opens.
  if (vEditForms.empty()) return;
  const TSize size = vEditForms.front()->getContentSize();
  // The size is handed over before the dialog opens, so that a percentage preset shows real
  // figures. The first page stands for all of them here.
  pImageProperties->setOriginalSize(size.cx, size.cy);
  pImageProperties->ShowModal();
}

// ---------------------------------------------------------------- mirroring

namespace {

// Sets an edit's or memo's text only when it differs: an equal text must
// raise no change (a memo would otherwise echo for ever).
void mirrorText(TCustomEdit* target, const QString& text) {
  if (target->Text() != text) target->SetText(text);
}

} // namespace

void TUploadForm::onTitleChanged(TObject* sender) {
  // Writing to another title raises that field's own change event, which comes back to this
  // handler. It ends there because mirrorText skips fields that already hold the text, so no flag
  // is needed as it is for the tags.
  auto* source = dynamic_cast<TEdit*>(sender);
  if (!source) return;
  for (TEdit* e : {edtFlickrImageTitle, edtGoogleImageTitle, edtQpTitle})
    if (e != source) mirrorText(e, source->Text());
}

void TUploadForm::onDescriptionChanged(TObject* sender) {
  auto* source = dynamic_cast<TMemo*>(sender);
  if (!source) return;
  // Just the Flickr and Quillpix pages have a description; the other pages have no field to mirror
  // it to.
  for (TMemo* m : {memFlickrDescription, memQpDescription})
    if (m != source) mirrorText(m, source->Text());
}

void TUploadForm::onTagsChanged(TObject* sender) {
  auto* source = dynamic_cast<TEdit*>(sender);
  // The flag is needed because the mirrored text is not the same as the typed one. After "cat "
  // with a trailing blank the other fields get "cat"; without the flag their handlers would write
  // "cat" back, and the user could never type the blank before a second tag.
  if (!source || bTagsMirroring) return;
  bTagsMirroring = true;
  // The destructor clears the flag on every way out, including an exception from a control; a flag
  // left set would stop the mirroring for the rest of the dialog's life.
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{bTagsMirroring};

  QString value = source->Text().trimmed();
  if (source == etdGoogleImageTags) {
    // From the field with commas the way to the others is a plain exchange: "red,blue,sky" becomes
    // "red blue sky".
    value.replace(QLatin1Char(','), QLatin1Char(' '));
  } else {
    QString picasa = value;
    // The typed commas must go before the blanks are turned into commas, or the new separators
    // would be removed with them. "red, blue sky" becomes "red blue sky" and then "red,blue,sky".
    picasa.remove(QLatin1Char(','));
    picasa.replace(QLatin1Char(' '), QLatin1Char(','));
    mirrorText(etdGoogleImageTags, picasa);
  }
  for (TEdit* e : {edtFlickrImageTags, edtImageShackTags, edtQpTags})
    if (e != source) mirrorText(e, value);
}
