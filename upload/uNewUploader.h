// The upload dialog: one page of settings per upload target (the hosting
// services Quillpix, Flickr, Picasa and ImageShack, a custom FTP server and
// a custom HTTP endpoint), the settings of all targets kept between
// sessions, the upload run with its image preparation and the drivers of
// the targets, the error report, and the export and import of one page's
// settings as a ".cfg" file.
//
// The editor window creates it with the pages to upload and shows it
// modally. Passwords and the Flickr token never go into a settings or
// export file: while "Remember password" is checked they are kept by the
// desktop's Secret Service.
#pragma once
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"
#include "upload/uBasicClientSupport.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <map>
#include <vector>

class TButton;
class TCheckBox;
class TEdit;
class TEditForm;
class TGroupBox;
class TImagePropertiesForm;
class TLabel;
class TListView;
class TMemo;
class TPanel;
class TRadioButton;
class TSpeedButton;
class TTabSheet;

using TEditorsList = std::vector<TEditForm*>;

// A server's text as an error box shows it: a reply may be megabytes, a
// box shows its first 2000 characters or 20 lines and "...", a run of more
// than 80 characters without white space broken into lines.
QString textForErrorBox(const QString& text);
// The box of a failed upload: "%s returned the following error info:
// \r\n\r\n[%d] - %s" with the service, the number (0 for a negative one)
// and the text trimmed and cut for the box.
QString uploadErrorMessage(int32_t errorCode, const QString& errorText, const QString& serviceName);

class TUploadForm : public TForm {
  Q_OBJECT
public:
  // `owner` is the editor window.
  explicit TUploadForm(QWidget* owner);
  ~TUploadForm() override;

  // Appends a page to upload (not owned).
  void addEditForm(TEditForm* page);

  // ---- dialog (uNewUploader.cpp)
  void selectPage(TObject* sender);
  void checkAccessibility(TObject* sender);
  void btnFlickrAuthorizationClick(TObject* sender);
  void lblGoogleRegisterClick(TObject* sender);
  void onTitleChanged(TObject* sender);
  void onDescriptionChanged(TObject* sender);
  void onTagsChanged(TObject* sender);
  void btnProxySettingsClick(TObject* sender);
  void btnSetupImageTypeClick(TObject* sender);
  void edtFTPTemplateChange(TObject* sender);
  // The settings into the section "\UploadForm", the secrets into the
  // Secret Service (or out of it when their box is clear).
  void storeFormState();
  // The password edits whose "Remember password" box is clear.
  std::vector<QWidget*> excludeUnrememberedPasswords() const;
  // The button of a target number (null for none).
  TSpeedButton* engineButton(int engine) const;
  // The page of a target number (null for none), and the page on view.
  TTabSheet* enginePage(int engine) const;
  TTabSheet* pageOnView() const;

  // ---- upload run (uNewUploaderRun.cpp)
  void btnUploadClick(TObject* sender);
  TFilesInMemoryList prepareImageFiles();
  // `given`: the names of the run's earlier images, which this one's name
  // is made unique among (and joins).
  std::unique_ptr<TMemoryStream> encodePage(TEditForm* page, uint8_t imageType, QString& fileName,
                                            QSet<QString>* given = nullptr);
  TUploadedFilesList uploadToQuillpix();
  TUploadedFilesList uploadToFlickr();
  TUploadedFilesList uploadToPicasa();
  TUploadedFilesList uploadToImageShack();
  // The common frame of the hosting-service drivers: the prepared images
  // into the descriptor, the client's upload, a shortfall reported under
  // the service's name (the client's text, with `errorSuffix` after it when
  // the service gave a number of its own). Records that do not name their
  // page are paired with the files by position.
  TUploadedFilesList runServiceUpload(TBasicClientSupport& client, TBasicUploadDescriptor& descriptor,
                                      const QString& serviceName, const QString& errorSuffix = {});
  void reportUploadError(int32_t errorCode, const QString& errorText, const QString& serviceName);
  // The links of a run: the links dialog, or opened in the browser.
  void presentLinks(const TUploadedFilesList& results);
  // The name of a page as the editor window lists it.
  QString pageName(TEditForm* page) const;

  // ---- custom targets (uNewUploaderCustom.cpp), service dialogs (uFlickrAuthForms.cpp, uGoogleNeedsCaptchaForm.cpp)
  TUploadedFilesList uploadToFTP();
  TUploadedFilesList uploadToHTTP();
  bool checkTargetSettings();
  void btnHTTPAddClick(TObject* sender);
  void btnHTTPEditClick(TObject* sender);
  void btnHTTPDeleteClick(TObject* sender);
  void showXMLInfo(TObject* sender);
  // The Flickr explanation dialog, and on the user's consent the completion
  // dialog that takes this dialog over (modal result 4).
  void startFlickrAuthorization();
  // The Google account's unlock page, and the challenge dialog's result.
  QString googleUnlockPageUrl() const;
  int runGoogleChallenge();

  // ---- settings file (uNewUploaderSettings.cpp)
  void saveSettingsToFile(TObject* sender);
  // Applies a dropped settings file: exactly one ".cfg" file, confirmed.
  void importSettingsFile(const QStringList& files);

  // ---- members
  std::unique_ptr<TImagePropertiesForm> pImageProperties;
  std::unique_ptr<TRegistryOptions> pFormOptions;
  TEditorsList vEditForms;
  bool bFreeOnClose = false;
  int8_t nEngine = engQuillpix;

  // Frame
  TPanel* CategoryPanelGroup1 = nullptr;
  TPanel* CategoryPanel1 = nullptr; // "Image hosting services"
  TPanel* CategoryPanel2 = nullptr; // "Custom web resources"
  TSpeedButton* btnQuillpix = nullptr;
  TSpeedButton* btnFlickr = nullptr;
  TSpeedButton* btnPicasa = nullptr;
  TSpeedButton* btnImageShack = nullptr;
  TSpeedButton* btnCustomHTTP = nullptr;
  TSpeedButton* btnCustomFTP = nullptr;
  TPanel* pnlHolder = nullptr;
  TLabel* lblImagesInfo = nullptr;
  TButton* btnSetupImageType = nullptr;
  TButton* btnProxySettings = nullptr;
  TButton* btnUpload = nullptr;
  TEdit* edtLastUsedEngine = nullptr;
  TEdit* edtLastUsedPath = nullptr;
  // The pages, in target order; their captions name the export files.
  TTabSheet* TabSheet1 = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  TTabSheet* TabSheet3 = nullptr;
  TTabSheet* TabSheet4 = nullptr;
  TTabSheet* TabSheet5 = nullptr;
  TTabSheet* TabSheet6 = nullptr;
  // The file name the save dialog proposes next (kept for this dialog).
  QString strExportFileName;

  // Quillpix
  TLabel* Label36 = nullptr;
  TRadioButton* radQpUploadAnonymously = nullptr;
  TRadioButton* radQpUploadToAccount = nullptr;
  TLabel* lblRegisterNow = nullptr;
  TLabel* lblQpUser = nullptr;
  TEdit* edtQpUser = nullptr;
  TLabel* lblQpPassword = nullptr;
  TEdit* edtQpPassword = nullptr;
  TCheckBox* chkQpRememberPassword = nullptr;
  TEdit* edtQpTitle = nullptr;
  TMemo* memQpDescription = nullptr;
  TEdit* edtQpTags = nullptr;
  TRadioButton* radQpPrivate = nullptr;
  TRadioButton* radQpPublic = nullptr;
  TCheckBox* chkQpHideFromGalleries = nullptr;

  // Flickr
  TGroupBox* grpFlickrAuthorization = nullptr;
  TLabel* lblFlickrAuthWarning = nullptr;
  TLabel* lblFlickrAuthDescr = nullptr;
  TLabel* lblFlickrSuccessAuth = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* lblFlickrAuthStatus = nullptr;
  TButton* btnFlickrAuthorization = nullptr;
  TGroupBox* grpFlickrImageOptions = nullptr;
  TEdit* edtFlickrImageTitle = nullptr;
  TMemo* memFlickrDescription = nullptr;
  TEdit* edtFlickrImageTags = nullptr;
  TRadioButton* radFlickrPrivate = nullptr;
  TCheckBox* chkFlickrFriendsCanSee = nullptr;
  TCheckBox* chkFlickrFamilyCanSee = nullptr;
  TRadioButton* radFlickrPublic = nullptr;
  TEdit* edtFlickrAuthToken = nullptr;
  TEdit* edtFlickrUser = nullptr;

  // Picasa
  TLabel* Label10 = nullptr;
  TLabel* lblGoogleRegister = nullptr;
  TEdit* edtGoogleUsername = nullptr;
  TEdit* edtGooglePassword = nullptr;
  TCheckBox* chkGoogleRememberPassword = nullptr;
  TEdit* edtGoogleImageTitle = nullptr;
  TEdit* etdGoogleImageTags = nullptr;

  // ImageShack
  TLabel* lblImageShackComment = nullptr;
  TCheckBox* chkImageShackUseLoginCredentials = nullptr;
  TLabel* Label40 = nullptr;
  TLabel* lblUser = nullptr;
  TEdit* edtImageShackUser = nullptr;
  TLabel* lblPassword = nullptr;
  TEdit* edtImageShackPassword = nullptr;
  TCheckBox* chkImageShackRememberPassword = nullptr;
  TEdit* edtImageShackTags = nullptr;
  TCheckBox* chkImageShackImagePublic = nullptr;

  // Custom FTP
  TEdit* edtFTPServer = nullptr;
  TEdit* edtFTPPort = nullptr;
  TCheckBox* chkFTPPassive = nullptr;
  TEdit* edtFTPPath = nullptr;
  TEdit* edtFTPUser = nullptr;
  TEdit* edtFTPPassword = nullptr;
  TCheckBox* chkFTPRememberPassword = nullptr;
  TLabel* Label29 = nullptr;
  TRadioButton* radFTPUseDefaultLink = nullptr;
  TCheckBox* chkFTPIncludeAuthInfo = nullptr;
  TRadioButton* radFTPTemplate = nullptr;
  TEdit* edtFTPTemplate = nullptr;
  TLabel* lblFTPPlus = nullptr;
  TLabel* lblFTPFilename = nullptr;
  TLabel* lblFTPComment = nullptr;
  TLabel* lblFTPTemplateResult = nullptr;

  // Custom HTTP
  TLabel* Label28 = nullptr;
  TEdit* edtHTTPURL = nullptr;
  TListView* lvHTTPPostParams = nullptr;
  TButton* btnHTTPAdd = nullptr;
  TButton* btnHTTPEdit = nullptr;
  TButton* btnHTTPDelete = nullptr;
  TEdit* edtHTTPUploadValueName = nullptr;
  TLabel* Label21 = nullptr;
  TRadioButton* radHTTPRawResponse = nullptr;
  TRadioButton* radHTTPXMLResponse = nullptr;
  TEdit* edtHTTPXMLTag = nullptr;
  TLabel* lblHTTPXMLHint = nullptr;
  TRadioButton* radHTTPNoResponse = nullptr;
  TEdit* edtHTTPDirectTo = nullptr;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormCreate();
  void FormShow(TObject* sender);
  void FormDestroy();
  void buildFrame();
  void buildQuillpixPage();
  void buildFlickrPage();
  void buildPicasaPage();
  void buildImageShackPage();
  void buildFTPPage();
  void buildHTTPPage();
  // A page of the holder with its header bar and its export link.
  TTabSheet* makePage(const QString& name, const QString& caption, const QString& header);
  std::array<TTabSheet*, 6> pages() const;

  // Password edits, their "Remember password" boxes and the notes beside
  // the boxes that the keyring did not keep the password.
  struct TPasswordRule {
    TEdit* pPassword;
    TCheckBox* pRemember;
    TLabel* pNote;
  };
  std::vector<TPasswordRule> passwordRules() const;
  // The secret edits: the passwords and the Flickr token.
  std::vector<TEdit*> secretEdits() const;
  QString secretKey(const TEdit* edit) const;
  // Moves secrets an older settings file holds into the Secret Service and
  // fills the secret edits from it.
  void loadSecrets();
  // The secrets of `edits` remembered (or forgotten) by the rule.
  void rememberSecrets();
  // Each note shows while its box remembers a password the keyring did not
  // keep.
  void updateKeyringNotes();
  // The notes beside the four "Remember password" boxes.
  void makeKeyringNotes();
  std::map<const TCheckBox*, TLabel*> mKeyringNotes;

  bool bTagsMirroring = false;
  bool bUploading = false;
};
