/*
 * Shows the links of finished uploads on two tab pages, one image at a time beside its preview and
 * all images together. Records come in through addImage and stay in vLinks; FormShow fills the
 * fields from them. makeLinkTexts turns a record into eight texts, and the index of a text is also
 * the index of its row in LinkPanels. Once fields have changed, updateLinkPanels hides the empty
 * rows and FormResize places the others. A mouse release in a short link field can start
 * retrieveShortLinks, which writes to the records and refills both pages. A close asked for during
 * that fetch is put off until it has ended.
 */
#include "upload/uPreviewLinksForm.h"

#include "base/uFormOptions.h"
#include "base/uProgramServices.h"
#include "base/uSelfFreeingWindows.h"
#include "base/uVornikapOptions.h"
#include "net/uInternetStatusForm.h"
#include "net/uProxySettingsForm.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>

// ---------------------------------------------------------------- records and links

_TPreviewLinkStruct::_TPreviewLinkStruct() = default;
_TPreviewLinkStruct::~_TPreviewLinkStruct() = default;
// A move takes the thumbnail along with the links; addImage stores its records this way.
_TPreviewLinkStruct::_TPreviewLinkStruct(_TPreviewLinkStruct&&) noexcept = default;
_TPreviewLinkStruct& _TPreviewLinkStruct::operator=(_TPreviewLinkStruct&&) noexcept = default;

bool isOpenableLink(const QString& link) {
  // Strict parsing makes a malformed address invalid instead of mending it. The trim comes first,
  // so that blanks around a good link do not spoil it.
  return ol::shell::isOpenableWebAddress(QUrl(link.trimmed(), QUrl::StrictMode));
}

void openUploadLink(const QString& link) {
  // Links come from a server's reply: only web addresses reach the
  // browser, never a local path or another scheme.
  if (!isOpenableLink(link)) return;
  if (TProgramServices* program = ol::programServices()) program->openURL(link.trimmed());
  else
    ShellExecute(nullptr, QStringLiteral("open"), link.trimmed(), QString(), QString(), SW_SHOWNORMAL);
}

namespace {

// Starts with neither "http" nor "ftp", so isLinkText does not take it for a link: the row's
// buttons stay off, and a click on the field still starts the fetch. A new wording has to keep to
// that.
const QString kClickToRetrieve = QStringLiteral("Click to retrieve...");
const QString kAgent = QStringLiteral("Mozilla/4.0 (compatible; )");

// An attribute value of the HTML codes: & " < > escaped, so that a link
// cannot break out of its attribute.
QString htmlAttribute(const QString& link) { return link.toHtmlEscaped(); }

// An address inside the forum codes: "[" and "]" would end the tag early;
// percent-encoded they keep the address working.
QString forumAddress(const QString& link) {
  QString out = link;
  out.replace(QLatin1Char('['), QLatin1String("%5B"));
  out.replace(QLatin1Char(']'), QLatin1String("%5D"));
  return out;
}

QString htmlCode(const QString& page, const QString& picture) {
  // Both addresses go into one arg call. With two calls in a row, a "%2F" inside the page address
  // would be taken for the second marker.
  return QStringLiteral("<a href=\"%1\" target=\"_blank\"><img src=\"%2\" border=\"0\"></a>")
      .arg(htmlAttribute(page), htmlAttribute(picture));
}

QString forumCode(const QString& page, const QString& picture) {
  return QStringLiteral("[url=%1][img]%2[/img][/url]").arg(forumAddress(page), forumAddress(picture));
}

// A link may go to the shortening service only when it is not empty and
// names no user or password (an FTP link may carry the upload's login).
bool mayShorten(const QString& link) {
  if (link.trimmed().isEmpty()) return false;
  const QUrl url(link.trimmed());
  // Sections 0 to 2 between slashes are the scheme, the empty piece after it and the host part, so
  // an @ further down the path does no harm. This test also covers text that QUrl cannot parse,
  // for which userInfo is empty.
  return url.userInfo().isEmpty() && !link.section(QLatin1Char('/'), 0, 2).contains(QLatin1Char('@'));
}

// The name parts get a prefix for each control: "OneShort" yields pnlOneShort, lblOneShort,
// edtOneShort, btnCopyOneShort and btnOneShort.
struct TKind {
  const char* one;   // name part of the first page's controls
  const char* multi; // name part of the second page's controls
  const char* oneCaption;
  const char* multiCaption;
};

// The order is a contract: the position is the index k used throughout the form. Entries 0 to 3
// are plain links, with 1 and 3 the short forms of 0 and 2; entries 4 to 7 are codes built from
// them. makeLinkTexts, isShortField and updateLinkPanels use these numbers directly.
constexpr TKind kKinds[8] = {
    {"OneDirect", "MultiDirect", "Direct link", "Direct links"},
    {"OneShort", "MultiShort", "Short link", "Short links"},
    {"OneHosting", "MultiHosting", "Hosting webpage link", "Hosting webpage link"},
    {"OneHostingShort", "MultiHostingShort", "Hosting webpage short link", "Hosting webpage short link"},
    {"OneHotlinkWeb", "MultiHotlinkWeb", "Hotlink for web (HTML)", "Hotlinks for web (HTML)"},
    {"OneThumbnailWeb", "MultiThumbnailWeb", "Thumbnail for web (HTML)", "Thumbnails for web (HTML)"},
    {"OneHotlinkForums", "MultiHotlinkForums", "Hotlink for forums", "Hotlinks for forums"},
    {"OneThumbnailForums", "MultiThumbnailForums", "Thumbnail for forums", "Thumbnails for forums"},
};

constexpr int kFirstRowTop = 250;
// The largest distance between rows; FormResize goes below it when many rows share a low page.
constexpr int kOneRowStep = 56;
// The least a row of the first page takes: its caption and its box.
constexpr int kOneRowMinStep = 42;
constexpr int kOnePanelHeight = 50;
// As tall as the box beside them, so that a row takes no more than its
// caption and its box.
constexpr int kButtonSize = 22;

// Picture 0 (copy) and 1 (open in the browser) of the buttons.
QIcon buttonPicture(int index) {
  QPixmap pixmap(16, 16);
  // A new pixmap has undefined content, so it is cleared before anything is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (index == 0) {
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 9, 10));
    p.drawRect(QRectF(5.5, 4.5, 9, 10));
  } else {
    p.setPen(QPen(QColor(0x1E, 0x5A, 0xA8), 1.5));
    p.setBrush(QColor(0xD8, 0xE8, 0xFF));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
  }
  return QIcon(pixmap);
}

QString fieldText(const TCustomEdit* field) { return field ? field->Text() : QString(); }

void setFieldText(TCustomEdit* field, const QString& text) {
  field->SetText(text);
  // The hint repeats the text, for links longer than the box.
  field->SetHint(text);
  // A long link shows from its start.
  if (auto* edit = dynamic_cast<QLineEdit*>(field->AsWidget())) edit->setCursorPosition(0);
}

} // namespace

// ---------------------------------------------------------------- form

TPreviewLinksForm::TPreviewLinksForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("PreviewLinksForm"));
  // An accepted close also deletes the form, so it has to be created on the heap and its pointer
  // must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  SetCaption(QStringLiteral("Upload complete!"));
  SetPosition(poScreenCenter);
  setMinimumSize(550, 670);
  resize(550, 670);

  tabPages = new QTabWidget(this);
  tabPages->setObjectName(QStringLiteral("tabPages"));
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  tabPages->addTab(TabSheet1, QStringLiteral("Links"));
  tabPages->addTab(TabSheet2, QStringLiteral("All uploads"));
  // A page not shown is sized only when it is brought forward: its rows are
  // laid out again then.
  TabSheet1->installEventFilter(this);
  TabSheet2->installEventFilter(this);

  pnlPreview = makeControl<TPanel>(TabSheet1, QStringLiteral("pnlPreview"), 0, 0, 240, 222);
  pnlPreview->SetBevelOuter(bvNone);
  pbPreview = makeControl<TPaintBox>(pnlPreview, QStringLiteral("pbPreview"), 10, 4, 220, 160);
  pbPreview->OnPaint = [this](TObject* s) { pbPreviewPaint(s); };
  lblImageNum = makeLabel(pnlPreview, QStringLiteral("lblImageNum"), QString(), 0, 170);
  pnlNavigation = makeControl<TPanel>(pnlPreview, QStringLiteral("pnlNavigation"), 0, 190, 62, 28);
  pnlNavigation->SetBevelOuter(bvNone);
  btnPrev = makeControl<TButton>(pnlNavigation, QStringLiteral("btnPrev"), 0, 1, 29, 25);
  btnPrev->SetCaption(QStringLiteral("<"));
  btnNext = makeControl<TButton>(pnlNavigation, QStringLiteral("btnNext"), 33, 1, 29, 25);
  btnNext->SetCaption(QStringLiteral(">"));
  btnPrev->OnClick = [this](TObject* s) { btnNextClick(s); };
  btnNext->OnClick = [this](TObject* s) { btnNextClick(s); };

  buildPanels();

  pnlStored = makeControl<TPanel>(this, QStringLiteral("pnlStored"), 0, 0, 550, 40);
  pnlStored->SetBevelOuter(bvNone);
  chkDontDisplay = makeControl<TCheckBox>(pnlStored, QStringLiteral("chkDontDisplay"), 8, 12, 290, 17);
  chkDontDisplay->SetCaption(QStringLiteral("Display this dialog only when Shift is pressed"));
  // 290 is the least width; a larger font widens the box to what the caption needs.
  chkDontDisplay->SetWidth(std::max(chkDontDisplay->Width(), chkDontDisplay->sizeHint().width()));
  chkDontDisplay->SetHint(
      QStringLiteral("If checked, the links will not be shown here. Instead, the links will be opened in web browser."));
  btnOpenAllLinksAndClose = makeControl<TButton>(pnlStored, QStringLiteral("btnOpenAllLinksAndClose"), 0, 8, 140, 25);
  btnOpenAllLinksAndClose->SetCaption(QStringLiteral("Open links and close"));
  btnOpenAllLinksAndClose->SetHint(QStringLiteral("Open links in web browser and close dialog"));
  btnOpenAllLinksAndClose->OnClick = [this](TObject* s) { btnOpenAllLinksAndCloseClick(s); };
  btnClose = makeControl<TButton>(pnlStored, QStringLiteral("btnClose"), 0, 8, 90, 25);
  btnClose->SetCaption(QStringLiteral("Close"));
  btnClose->SetDefault(true);
  btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };

  OnShow = [this](TObject* s) { FormShow(s); };
  // Comes after all controls are made, because it ends in FormResize, which uses the rows and the
  // bottom buttons without testing them for null.
  FormCreate();
  trackSelfFreeingWindow(this);
}

TPreviewLinksForm::~TPreviewLinksForm() {
  // An exception that left the destructor would end the program, so a failure while saving is
  // reported here instead.
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
}

// Makes the eight rows of each page, with a single-line field on the first and a memo on the
// second. Positions and widths given here are provisional, as layoutPanel and FormResize set the
// final ones.
void TPreviewLinksForm::buildPanels() {
  for (int page = 0; page < 2; ++page) {
    QWidget* sheet = page == 0 ? TabSheet1 : TabSheet2;
    for (int k = 0; k < 8; ++k) {
      const TKind& kind = kKinds[k];
      const QString part = QString::fromLatin1(page == 0 ? kind.one : kind.multi);
      TLinkPanel& lp = LinkPanels[static_cast<size_t>(page)][static_cast<size_t>(k)];
      lp.pPanel = makeControl<TPanel>(sheet, QStringLiteral("pnl") + part, 10, 0, 250, kOnePanelHeight);
      lp.pPanel->SetBevelOuter(bvNone);
      lp.pLabel = makeLabel(lp.pPanel, QStringLiteral("lbl") + part,
                            QString::fromLatin1(page == 0 ? kind.oneCaption : kind.multiCaption), 2, 2);
      QWidget* fieldWidget;
      if (page == 0) {
        auto* e = makeControl<TEdit>(lp.pPanel, QStringLiteral("edt") + part, 2, 18, 200, 22);
        e->SetReadOnly(true);
        lp.pField = e;
        fieldWidget = e;
      } else {
        auto* m = makeControl<TMemo>(lp.pPanel, QStringLiteral("mem") + part, 2, 18, 200, 60);
        m->SetReadOnly(true);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        lp.pField = m;
        fieldWidget = m;
      }
      // The selection stays visible when the field loses the focus.
      QPalette pal = fieldWidget->palette();
      pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
      pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   pal.color(QPalette::Active, QPalette::HighlightedText));
      fieldWidget->setPalette(pal);
      fieldWidget->installEventFilter(this);
      // Focus events reach the memo itself but mouse events its viewport. Without this second
      // filter a click in a memo would neither select its text nor fetch short links.
      if (auto* m = dynamic_cast<TMemo*>(lp.pField)) m->viewport()->installEventFilter(this);

      lp.pCopy = makeControl<TButton>(lp.pPanel, QStringLiteral("btnCopy") + part, 0, 18, kButtonSize, kButtonSize);
      lp.pCopy->setIcon(buttonPicture(0));
      lp.pCopy->SetHint(QStringLiteral("Copy to clipboard"));
      lp.pCopy->OnClick = [this](TObject* s) { onCopyClick(s); };
      // Codes hold markup and not an address to open, so rows 4 to 7 get no such button and code
      // that uses pOpen tests it first.
      if (k < 4) {
        lp.pOpen = makeControl<TButton>(lp.pPanel, QStringLiteral("btn") + part, 0, 18, kButtonSize, kButtonSize);
        lp.pOpen->setIcon(buttonPicture(1));
        lp.pOpen->SetHint(page == 0 ? QStringLiteral("Open link in browser") : QStringLiteral("Open all links in browser"));
        lp.pOpen->OnClick = [this](TObject* s) { onNavigateClick(s); };
      }
    }
  }
  // Row 2 of the second page holds the hosting pages of all images; btnOpenAllLinksAndCloseClick
  // hands this button on as if it had been clicked.
  btnMultiHosting = LinkPanels[1][2].pOpen;
}

void TPreviewLinksForm::FormCreate() {
  tabPages->setCurrentIndex(0);
  pPreviewImage = std::make_unique<QImage>(pbPreview->Width(), pbPreview->Height(), QImage::Format_RGB32);
  // A plain alias that owns nothing; FormDestroy clears it before it frees the image.
  pPreviewBitmap = pPreviewImage.get();
  // Stands for no image yet. The functions that index vLinks test for it, and addImage moves it to
  // 0.
  nCurrentImage = -1;
  // The stored placement comes before FormResize below, so that the layout works with the restored
  // size.
  restoreFormPlacement(this, settingsRoot() + QStringLiteral("\\Wndws"));
  // The box mirrors a control of the options form. It is read here and written back in
  // FormDestroy, both times only if that control can be found.
  if (QWidget* option = TRegistryOptions::findControl(QStringLiteral("chkHidePreviewLinks"), liveOptionsForm()))
    chkDontDisplay->SetChecked(TRegistryOptions::getControlValue(option) != 0);
  FormResize();
}

void TPreviewLinksForm::FormShow(TObject*) {
  setWindowIcon(smallDialogIcon());
  updateImageLabel();
  // The fields are filled before updateLinkPanels runs, since it decides from their text which
  // rows to show.
  showCurrentImage();
  fillAllUploads();
  updateLinkPanels();
}

void TPreviewLinksForm::FormDestroy() {
  TWindowExtentsHolder(this, settingsRoot() + QStringLiteral("\\Wndws")).save();
  if (auto* option = dynamic_cast<TCheckBox*>(
          TRegistryOptions::findControl(QStringLiteral("chkHidePreviewLinks"), liveOptionsForm())))
    option->SetChecked(chkDontDisplay->Checked());
  while (!vLinks.empty()) vLinks.pop_back(); // last record first
  pPreviewBitmap = nullptr;
  pPreviewImage.reset();
}

// Takes the record over, so the caller's copy is left moved from. Only the tabs are adjusted here;
// the fields get their texts in FormShow.
void TPreviewLinksForm::addImage(_TPreviewLinkStruct& record) {
  vLinks.push_back(std::move(record));
  nCurrentImage = 0;
  const bool several = vLinks.size() > 1;
  // With one record the second page would repeat the first, so its tab appears from the second
  // record on.
  tabPages->setTabVisible(1, several);
  if (several) tabPages->setTabText(0, QStringLiteral("One by one"));
}

// ---------------------------------------------------------------- texts

bool TPreviewLinksForm::isLinkText(const QString& text) {
  // Looks at the start of the text only, so the first line decides for a whole memo. It serves to
  // switch buttons and to spot the placeholder; whether an address may be opened is settled by
  // isOpenableLink.
  return text.startsWith(QLatin1String("http")) || text.startsWith(QLatin1String("ftp"));
}

_TLinkTexts TPreviewLinksForm::makeLinkTexts(const _TPreviewLinkStruct& r) {
  _TLinkTexts t;
  t[0] = r.strImageLink;
  t[1] = r.strShortImageLink;
  t[2] = r.strPageLink;
  t[3] = r.strShortPageLink;
  // Codes without a picture address stay empty, and updateLinkPanels then hides their rows.
  if (!r.strImageLink.isEmpty()) {
    t[4] = htmlCode(r.strPageLink, r.strImageLink);
    t[6] = forumCode(r.strPageLink, r.strImageLink);
  }
  if (!r.strThumbnailLink.isEmpty()) {
    t[5] = htmlCode(r.strPageLink, r.strThumbnailLink);
    t[7] = forumCode(r.strPageLink, r.strThumbnailLink);
  }
  return t;
}

QString TPreviewLinksForm::shortFieldText(const QString& longLink, const QString& shortLink) {
  // Without a long link there is nothing to shorten and the row stays empty. A long link alone
  // gives the placeholder, and both together give the short one.
  if (longLink.isEmpty()) return {};
  return shortLink.isEmpty() ? kClickToRetrieve : shortLink;
}

void TPreviewLinksForm::showCurrentImage() {
  if (nCurrentImage < 0 || nCurrentImage >= static_cast<int>(vLinks.size())) return;
  const _TLinkTexts t = makeLinkTexts(vLinks[static_cast<size_t>(nCurrentImage)]);
  for (int k = 0; k < 8; ++k) {
    // A short text needs its long one, which sits one place before it: k = 3 passes t[2] as the
    // long link and t[3] as the short one.
    const QString text = k == 1 || k == 3 ? shortFieldText(t[static_cast<size_t>(k - 1)], t[static_cast<size_t>(k)])
                                          : t[static_cast<size_t>(k)];
    setFieldText(LinkPanels[0][static_cast<size_t>(k)].pField, text);
  }
}

void TPreviewLinksForm::fillAllUploads() {
  _TLinkTexts all;
  for (const _TPreviewLinkStruct& r : vLinks) {
    const _TLinkTexts t = makeLinkTexts(r);
    for (size_t k = 0; k < 8; ++k)
      if (!t[k].isEmpty()) all[k] += QStringLiteral("\r\n") + t[k];
  }
  // Each link was added with a line break in front, so two links A and B give break, A, break, B;
  // the trim removes the first break.
  for (QString& text : all) text = text.trimmed();
  for (int k = 0; k < 8; ++k) {
    const QString text = k == 1 || k == 3 ? shortFieldText(all[static_cast<size_t>(k - 1)], all[static_cast<size_t>(k)])
                                          : all[static_cast<size_t>(k)];
    setFieldText(LinkPanels[1][static_cast<size_t>(k)].pField, text);
  }
}

void TPreviewLinksForm::updateLinkPanels() {
  for (auto& page : LinkPanels) {
    for (size_t k = 0; k < 8; ++k) {
      const TLinkPanel& lp = page[k];
      const QString text = fieldText(lp.pField);
      lp.pPanel->SetVisible(!text.isEmpty());
      // A code starts with "<" or "[" and would fail the link test below, so its row is left out
      // and its copy button stays enabled.
      if (k >= 4) continue;
      const bool link = isLinkText(text);
      lp.pCopy->SetEnabled(link);
      if (lp.pOpen) lp.pOpen->SetEnabled(link);
      // Goes by the text and not by the link test: a field with the placeholder must stay enabled,
      // or the click that fetches the short links would not reach it.
      lp.pField->SetEnabled(!text.isEmpty());
    }
  }
  // Rows may have appeared or gone, so the room is shared out anew.
  FormResize();
}

void TPreviewLinksForm::updateImageLabel() {
  lblImageNum->SetCaption(QStringLiteral("Image %1 of %2").arg(nCurrentImage + 1).arg(vLinks.size()));
  // The new caption can change the label's width, and FormResize centres it again.
  FormResize();
  pbPreview->Repaint();
}

// ---------------------------------------------------------------- navigation and preview

void TPreviewLinksForm::btnNextClick(TObject* sender) {
  // At the first or last image the index stays put; there is no wrapping round. The refresh below
  // runs in either case.
  if (sender == btnPrev && nCurrentImage > 0)
    --nCurrentImage;
  else if (sender == btnNext && nCurrentImage + 1 < static_cast<int>(vLinks.size()))
    ++nCurrentImage;
  updateImageLabel();
  showCurrentImage();
  updateLinkPanels();
}

void TPreviewLinksForm::pbPreviewPaint(TObject*) {
  if (nCurrentImage < 0 || nCurrentImage >= static_cast<int>(vLinks.size()) || !pPreviewBitmap) return;
  const TBitmap* thumbnail = vLinks[static_cast<size_t>(nCurrentImage)].pThumbnail.get();
  if (!thumbnail) return;
  const int w = pbPreview->Width();
  const int h = pbPreview->Height();
  // The buffer follows the paint box, so a resized box does not get a picture of the old size.
  if (pPreviewBitmap->size() != QSize(w, h)) *pPreviewBitmap = QImage(w, h, QImage::Format_RGB32);
  {
    // The inner block ends this painter before the finished image is drawn on the canvas.
    QPainter p(pPreviewBitmap);
    p.fillRect(0, 0, w, h, Qt::white);
    p.setPen(QColor(192, 192, 192));
    // Qt draws an outline one pixel beyond the rectangle's size, so w - 1 puts the right edge of a
    // 220 wide box on column 219, its last.
    p.drawRect(0, 0, w - 1, h - 1);
    const QImage& picture = thumbnail->Image();
    // A thumbnail larger than the box gets a negative offset and is cut evenly on both sides: 300
    // wide in 220 starts at -40.
    p.drawImage((w - picture.width()) / 2, (h - picture.height()) / 2, picture);
  }
  QPainter onto(pbPreview->Canvas()->Surface());
  onto.drawImage(0, 0, *pPreviewBitmap);
}

// ---------------------------------------------------------------- fields

const TPreviewLinksForm::TLinkPanel* TPreviewLinksForm::panelOf(QObject* object) const {
  // A row is found from its panel, its field or either button, which lets one handler serve the
  // buttons of all rows. The result points into LinkPanels, so it stays usable while the form
  // lives; a control that belongs to no row gives null.
  for (const auto& page : LinkPanels)
    for (const TLinkPanel& lp : page)
      if (object == lp.pPanel || object == lp.pCopy || object == lp.pOpen ||
          (lp.pField && object == lp.pField->AsWidget()))
        return &lp;
  return nullptr;
}

TCustomEdit* TPreviewLinksForm::findLinkField(TPanel* panel) const {
  if (!panel) return nullptr;
  for (QObject* child : panel->children())
    if (auto* field = dynamic_cast<TCustomEdit*>(child)) return field;
  return nullptr;
}

// Selects the whole text of one field and clears the selection in the other fields of both pages,
// so that a single field is marked at a time.
void TPreviewLinksForm::selectLinkField(TCustomEdit* field) {
  for (const auto& page : LinkPanels) {
    for (const TLinkPanel& lp : page) {
      // All of it selected from its end back to its start, so that the
      // field shows a long link from its start.
      if (auto* e = dynamic_cast<TEdit*>(lp.pField)) {
        if (lp.pField == field)
          e->setSelection(e->text().length(), -e->text().length());
        else
          e->setSelection(0, 0);
      } else if (auto* m = dynamic_cast<TMemo*>(lp.pField)) {
        // textCursor returns a copy; the moves take effect only through setTextCursor below.
        QTextCursor c = m->textCursor();
        if (lp.pField == field) {
          c.movePosition(QTextCursor::End);
          c.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
        } else {
          c.setPosition(0);
        }
        m->setTextCursor(c);
      }
    }
  }
}

bool TPreviewLinksForm::isShortField(QObject* object) const {
  for (const auto& page : LinkPanels)
    for (size_t k : {size_t{1}, size_t{3}})
      if (page[k].pField && object == page[k].pField->AsWidget()) return true;
  return false;
}

bool TPreviewLinksForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && (watched == TabSheet1 || watched == TabSheet2)) {
    ol::vcl::runGuarded([&] { FormResize(); });
    return TForm::eventFilter(watched, event);
  }
  // A memo takes the mouse in its viewport.
  QObject* field = watched;
  // For a viewport the search goes on with the memo around it, because LinkPanels knows the memo
  // and not its viewport.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(watched->parent()); area && area->viewport() == watched)
    field = area;
  const TLinkPanel* lp = panelOf(field);
  if (lp && lp->pField) {
    switch (event->type()) {
    case QEvent::FocusIn: ol::vcl::runGuarded([&] { selectLinkField(lp->pField); }); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
      // The press that brings the focus is passed on, and FocusIn does the selecting. A press in a
      // field that has the focus already is swallowed after the selection is renewed, since the
      // default handling would set the cursor and drop the selection.
      if (static_cast<QWidget*>(field)->hasFocus()) {
        ol::vcl::runGuarded([&] { selectLinkField(lp->pField); });
        if (event->type() == QEvent::MouseButtonPress) return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (isShortField(field)) ol::vcl::runGuarded([&] { retrieveShortLinks(field); });
      break;
    default: break;
    }
  }
  return TForm::eventFilter(watched, event);
}

void TPreviewLinksForm::onCopyClick(TObject* sender) {
  const TLinkPanel* lp = panelOf(sender);
  TCustomEdit* field = lp ? findLinkField(lp->pPanel) : nullptr;
  if (!field) return;
  selectLinkField(field);
  // Takes the field's full text, not what is selected.
  Clipboard()->SetAsText(field->Text());
}

void TPreviewLinksForm::onNavigateClick(TObject* sender) {
  const TLinkPanel* lp = panelOf(sender);
  TCustomEdit* field = lp ? findLinkField(lp->pPanel) : nullptr;
  if (!field) return;
  selectLinkField(field);
  QStringList links;
  if (dynamic_cast<TMemo*>(field)) {
    // Splitting at the line feed can leave a carriage return at the end of a piece; openUploadLink
    // trims that off.
    for (QString piece : field->Text().split(QLatin1Char('\n'))) {
      while (piece.startsWith(QLatin1Char('\r'))) piece.remove(0, 1);
      if (!piece.isEmpty()) links << piece;
    }
  } else {
    links << field->Text();
  }
  // Each link is checked on its own: a memo may hold other lines below a
  // first one that is a web address.
  for (const QString& link : links) openUploadLink(link);
}

void TPreviewLinksForm::btnOpenAllLinksAndCloseClick(TObject*) {
  // The sender serves only to find the row, so this works without a real click. If that row is
  // empty, nothing is opened and the form just closes.
  onNavigateClick(btnMultiHosting);
  close();
}

void TPreviewLinksForm::btnCloseClick(TObject*) { close(); }

void TPreviewLinksForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    close();
    return;
  }
  TForm::keyPressEvent(event);
}

void TPreviewLinksForm::closeEvent(QCloseEvent* event) {
  // A set pointer means retrieveShortLinks is still running and uses this form. The close is
  // refused, the request is cancelled, and retrieveShortLinks closes the form itself once it is
  // done.
  if (pShortLinkClient) {
    event->ignore();
    bCloseWhenFetched = true;
    pShortLinkClient->cancel();
    return;
  }
  event->accept();
}

// ---------------------------------------------------------------- short links

QString TPreviewLinksForm::shortLinkService() {
  TRegistryBased settings(settingsRoot() + QStringLiteral("\\Uploader"));
  return settings.readString(QStringLiteral("ShortLinkService"), QStringLiteral("https://tinyurl.com"));
}

void TPreviewLinksForm::retrieveShortLinks(TObject* sender) {
  auto* widget = qobject_cast<QWidget*>(sender);
  const TLinkPanel* clicked = panelOf(widget);
  // Does nothing while a fetch is running, for a control outside the rows, or when the field shows
  // a link already. The first test matters because clicks can come in during a request.
  if (pShortLinkClient || !clicked || isLinkText(fieldText(clicked->pField))) return;

  QWidget* debug = TRegistryOptions::findControl(QStringLiteral("chkDebugMode"), liveOptionsForm());
  W3Client client(debug && TRegistryOptions::getControlValue(debug) != 0);
  pShortLinkClient = &client;
  // The client is a local object, so the member that points to it must not outlive it. This guard
  // is declared after the client and so runs before its destruction, also when an exception leaves
  // the function.
  struct TFetchScope {
    W3Client*& client;
    ~TFetchScope() { client = nullptr; }
  } fetching{pShortLinkClient};
  {
    TProxySettings proxy(this);
    client.setProxy(proxy.getProxyInfo());
  }
  // The links go to a third party: only over HTTPS, which verifies the
  // service, and never a link that carries a login.
  const QString service = shortLinkService();
  if (service.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) &&
      client.connect(service, QString(), QString(), kAgent, true)) {
    bool failed = false;
    // One click fetches the short forms for all records, not just for the image shown. The pairs
    // hold pointers, so each reply is stored in the record itself.
    for (_TPreviewLinkStruct& r : vLinks) {
      for (auto [link, shortLink] : {std::pair{&r.strImageLink, &r.strShortImageLink},
                                     std::pair{&r.strPageLink, &r.strShortPageLink}}) {
        // A link passed over keeps its short form as it was; if that is empty, the field goes on
        // showing the placeholder.
        if (!mayShorten(*link)) continue;
        // The link is encoded so that an & or ? of its own is not read as part of this request.
        if (!client.request(QStringLiteral("/api-create.php?url=%1").arg(urlEncode(*link)), 0)) {
          failed = true;
          break;
        }
        // A reply cut short or beyond the transport's bound is no link.
        QString reply;
        if (!client.readResponseText(reply)) {
          failed = true;
          break;
        }
        *shortLink = reply;
      }
      // The break above leaves only the two links of one record; the flag ends the outer loop too.
      // Short links fetched before the failure are kept.
      if (failed) break;
    }
  }
  // Must be cleared before close, as closeEvent would otherwise refuse again and the form would
  // stay open.
  pShortLinkClient = nullptr;
  if (bCloseWhenFetched) {
    close();
    return;
  }
  showCurrentImage();
  fillAllUploads();
  updateLinkPanels();
  selectLinkField(clicked->pField);
}

// ---------------------------------------------------------------- layout

void TPreviewLinksForm::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  FormResize();
}

// Places the buttons from the right edge inwards and gives the field the rest. At a width of 250
// the copy button starts at 226, the open button at 202, and the field is 196 wide; without an
// open button it is 220.
void TPreviewLinksForm::layoutPanel(const TLinkPanel& lp, bool multi) {
  const int w = lp.pPanel->Width();
  const int h = lp.pPanel->Height();
  int right = w - 2;
  for (TButton* b : {lp.pCopy, lp.pOpen}) {
    if (!b) continue;
    right -= kButtonSize;
    b->SetBounds(right, 18, kButtonSize, kButtonSize);
    right -= 2;
  }
  lp.pField->AsWidget()->setGeometry(2, 18, std::max(10, right - 4), multi ? std::max(22, h - 20) : 22);
}

void TPreviewLinksForm::FormResize() {
  // A resize can arrive while the constructor is still at work, before there is anything to place.
  if (!tabPages || !pnlStored) return;
  pnlStored->SetBounds(0, height() - 40, width(), 40);
  btnClose->SetLeft(width() - 8 - btnClose->Width());
  btnOpenAllLinksAndClose->SetLeft(btnClose->Left() - 8 - btnOpenAllLinksAndClose->Width());
  // This can resize a tab page, whose event runs FormResize again through eventFilter. The nested
  // call sets the same geometry, which raises no further resize, so it ends there.
  tabPages->setGeometry(4, 4, width() - 8, height() - 48);

  const int W = TabSheet1->width();
  const int P = pnlPreview->Width();
  for (QWidget* c : std::initializer_list<QWidget*>{pbPreview, lblImageNum, pnlNavigation})
    c->move(P / 2 - c->width() / 2, c->y());
  pnlPreview->SetLeft(W / 2 - P / 2);
  pnlPreview->SetTop((kFirstRowTop - pnlPreview->Height()) / 2 + 10);

  // The first page gives each text shown a row of its own across the
  // page, so that a link shows whole (a code, which holds a link twice,
  // scrolls in its box); the rows share the room below the preview.
  std::vector<const TLinkPanel*> shown;
  // isHidden tells only whether the row itself was hidden. isVisible would also be false for the
  // rows of a page that is not in front, and they would get no place.
  for (const TLinkPanel& lp : LinkPanels[0])
    if (!lp.pPanel->isHidden()) shown.push_back(&lp);
  const int room = TabSheet1->height() - kFirstRowTop;
  // A room of 300 gives 6 rows a step of 50; 4 rows would get 75 and are held to 56, while 8 rows
  // would get 37 and are raised to 42. The test for an empty list avoids a division by zero.
  const int step =
      shown.empty() ? kOneRowStep : std::clamp(room / static_cast<int>(shown.size()), kOneRowMinStep, kOneRowStep);
  int top = kFirstRowTop;
  for (const TLinkPanel* lp : shown) {
    // At the smallest step of 42 the panel is 40 high, just enough for a box that starts at 18 and
    // is 22 high.
    lp->pPanel->SetBounds(10, top, std::max(10, W - 20), std::min(kOnePanelHeight, step - 2));
    layoutPanel(*lp, false);
    top += step;
  }

  // The second page, likewise, gives each text shown a row of its own
  // across the page, so that each line (a link of one image) shows whole;
  // the memos scroll when the images' lines need more room. The rows share
  // the whole page.
  std::vector<const TLinkPanel*> listed;
  for (const TLinkPanel& lp : LinkPanels[1])
    if (!lp.pPanel->isHidden()) listed.push_back(&lp);
  // Keeps the division below from dividing by zero.
  if (listed.empty()) return;
  // A page 610 high with 6 rows gives each of them 100, starting at 10, 110, 210 and so on.
  const int H = (TabSheet2->height() - 10) / static_cast<int>(listed.size());
  int slot = 0;
  for (const TLinkPanel* lp : listed) {
    lp->pPanel->SetBounds(10, 10 + slot * H, std::max(10, W - 20), H);
    layoutPanel(*lp, true);
    ++slot;
  }
}
