// The links dialog shown after an upload: the links of one image at a time
// with a preview of it, and, with more than one image, the links of all
// images together. For each image eight texts: the direct and the page
// link, a short form of each (fetched on demand from a URL-shortening
// service), and HTML and forum codes for the image and its thumbnail.
//
// Modeless and ownerless, it frees itself when it closes; the program's
// shut-down closes it when it is still open. Links are opened only when
// they are web addresses (http, https, ftp), and a link that carries a user
// name or password is never sent to the shortening service.
#pragma once
#include "platform/vcl/Forms.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QImage;
class QTabWidget;
class TBitmap;
class TButton;
class TCheckBox;
class TCustomEdit;
class TLabel;
class TPaintBox;
class TPanel;
class W3Client;

// One uploaded image: its links and the picture for the preview box.
struct _TPreviewLinkStruct {
  QString strPageLink;
  QString strImageLink;
  QString strShortImageLink;
  QString strShortPageLink;
  QString strThumbnailLink;
  std::unique_ptr<TBitmap> pThumbnail; // may be null

  _TPreviewLinkStruct();
  ~_TPreviewLinkStruct();
  _TPreviewLinkStruct(_TPreviewLinkStruct&&) noexcept;
  _TPreviewLinkStruct& operator=(_TPreviewLinkStruct&&) noexcept;
};

// The eight texts of one image, in panel order.
using _TLinkTexts = std::array<QString, 8>;

// Whether a link may be opened: a web address (http, https or ftp).
bool isOpenableLink(const QString& link);
// Opens a link through the program (the host's browser), or through the
// shell when no program runs; a text that is no web address is not opened.
void openUploadLink(const QString& link);

class TPreviewLinksForm : public TForm {
  Q_OBJECT
public:
  explicit TPreviewLinksForm(QWidget* owner = nullptr);
  ~TPreviewLinksForm() override;

  // Takes the record (its thumbnail included) into the dialog.
  void addImage(_TPreviewLinkStruct& record);

  static _TLinkTexts makeLinkTexts(const _TPreviewLinkStruct& record);
  // "http..." or "ftp..." (the start of the text only).
  static bool isLinkText(const QString& text);
  void showCurrentImage();
  void fillAllUploads();
  void updateLinkPanels();
  void updateImageLabel();

  void btnNextClick(TObject* sender);
  void onCopyClick(TObject* sender);
  void onNavigateClick(TObject* sender);
  void retrieveShortLinks(TObject* sender);
  void btnOpenAllLinksAndCloseClick(TObject* sender);
  void btnCloseClick(TObject* sender);
  void pbPreviewPaint(TObject* sender);
  void FormResize();

  // One link panel: its page (0 one by one, 1 all uploads), row and side,
  // its field (an edit or a memo) and buttons (the open button only in rows
  // 0 and 1).
  struct TLinkPanel {
    TPanel* pPanel = nullptr;
    TLabel* pLabel = nullptr;
    TCustomEdit* pField = nullptr;
    TButton* pCopy = nullptr;
    TButton* pOpen = nullptr;
  };
  // [page][kind]
  std::array<std::array<TLinkPanel, 8>, 2> LinkPanels;
  TCustomEdit* findLinkField(TPanel* panel) const;
  void selectLinkField(TCustomEdit* field);

  // The address of the URL-shortening service (a setting).
  static QString shortLinkService();

  std::vector<_TPreviewLinkStruct> vLinks;
  int32_t nCurrentImage = -1;
  QImage* pPreviewBitmap = nullptr;

  QTabWidget* tabPages = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  TPanel* pnlPreview = nullptr;
  TPaintBox* pbPreview = nullptr;
  TLabel* lblImageNum = nullptr;
  TPanel* pnlNavigation = nullptr;
  TButton* btnPrev = nullptr;
  TButton* btnNext = nullptr;
  TPanel* pnlStored = nullptr;
  TCheckBox* chkDontDisplay = nullptr;
  TButton* btnOpenAllLinksAndClose = nullptr;
  TButton* btnClose = nullptr;
  TButton* btnMultiHosting = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void FormShow(TObject* sender);
  void FormDestroy();
  void buildPanels();
  void layoutPanel(const TLinkPanel& panel, bool multi);
  // The panel whose field or button `object` is.
  const TLinkPanel* panelOf(QObject* object) const;
  bool isShortField(QObject* object) const;
  // The texts shown: a short-link field reads "Click to retrieve..." while
  // its short link is missing.
  static QString shortFieldText(const QString& longLink, const QString& shortLink);

  std::unique_ptr<QImage> pPreviewImage;
  // The client of the short-link fetch under way: its requests let events
  // run, so a second click starts no fetch of its own, and a close cancels
  // it and closes the dialog once it has returned.
  W3Client* pShortLinkClient = nullptr;
  bool bCloseWhenFetched = false;
};
