// What every upload target shares: the links a target returns for one
// image, the images prepared for an upload, the upload descriptors the
// drivers fill, and the base of the hosting-service clients with its error
// fields.
//
// The drivers of the upload dialog reach the service clients only through
// TServiceClients, so that the dialog does not depend on any one service's
// code, and a test can put a recording client in place of a real one.
//
// Every record carries the index of the dialog's page it came from: a page
// whose encoding failed, or a client that goes on after a failed image,
// must not shift the links of later pages onto the wrong thumbnails.
#pragma once
#include "net/uProxySettingsForm.h"
#include "platform/vcl/Streams.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// The links of one uploaded image.
struct _TUploadedFileDescriptor {
  _TUploadedFileDescriptor() = default;
  explicit _TUploadedFileDescriptor(const QString& pageLink) : strPageLink(pageLink) {}

  QString strPageLink;      // the service's page of the image (the custom targets' one link)
  QString strImageLink;     // the image itself; empty when the target gives none
  QString strThumbnailLink; // a thumbnail; empty when the target gives none
  // The dialog page the image was made from (_TFileInMemoryDescriptor::nPageIndex
  // of the file the client sent); -1 when the client did not say.
  int nPageIndex = -1;
};
using TUploadedFilesList = std::vector<_TUploadedFileDescriptor>;

// One image prepared for an upload: the announced file name (page name and
// extension) and the encoded bytes, positioned at their start. A client
// that hands the stream to the transport (W3Client::addStreamArgument)
// moves it out; the record then holds none.
struct _TFileInMemoryDescriptor {
  QString strFileName;
  std::unique_ptr<TMemoryStream> pStream;
  int nPageIndex = -1; // index into the upload dialog's pages
};
using TFilesInMemoryList = std::vector<_TFileInMemoryDescriptor>;

// What a driver hands to a client for one upload.
struct TBasicUploadDescriptor {
  virtual ~TBasicUploadDescriptor() = default;
  QString strTitle;
  QString strTags;
  TFilesInMemoryList vFiles;
};

struct TQuillpixUploadDescriptor : TBasicUploadDescriptor {
  QString strLogin;
  QString strPassword;
  QString strDescription;
  bool bPublic = false;
  bool bHidden = false;
};

struct TImageShackUploadDescriptor : TBasicUploadDescriptor {
  QString strUser;
  QString strPassword;
  bool bPublic = true;
  bool bRemoveBar = false;
};

struct TFlickrUploadDescriptor : TBasicUploadDescriptor {
  QString strAuthToken;
  QString strDescription;
  bool bIsPublic = false;
  bool bIsFriend = false;
  bool bIsFamily = false;
  int32_t nSafetyLevel = 1;
  int32_t nContentType = 2;
  bool bHidden = false;
};

struct TPicasaUploadDescriptor : TBasicUploadDescriptor {
  QString strAuthToken;
};

class TXMLTagList;
class W3Client;

// The base of the hosting-service clients. Every operation sets the error
// fields (0 and empty first): -2 the connection failed, -1 the request
// failed, otherwise the service's own number or the HTTP status.
//
// Every network operation of a client follows one frame: a new transport
// client (its debug flag the option "chkDebugMode", read anew each time)
// with the client's proxy, the error fields cleared, the connection to the
// service; the request; the reply read as XML; a reply that is neither
// success nor a known error taken as the service's complaint. The transport
// client goes with the operation.
class TBasicClientSupport {
public:
  explicit TBasicClientSupport(_TProxyOptions proxy) : strProxyOptions(std::move(proxy)) {}
  virtual ~TBasicClientSupport() = default;
  TBasicClientSupport(const TBasicClientSupport&) = delete;
  TBasicClientSupport& operator=(const TBasicClientSupport&) = delete;

  // Uploads the descriptor's files in order; one record per image that went
  // up, each with the nPageIndex of its file. The base uploads nothing.
  virtual TUploadedFilesList uploadFiles(TBasicUploadDescriptor& descriptor);

  _TProxyOptions strProxyOptions;
  int32_t nErrorCode = 0;
  QString strErrorText;

protected:
  // The frame's first steps: the transport client, the proxy, the error
  // fields cleared, the connection to `baseUrl`. Null, with -2, when the
  // address is not HTTPS (credentials and keys never go out in the clear)
  // or the connection cannot be opened.
  std::unique_ptr<W3Client> openService(const QString& baseUrl);
  // A request that could not be sent or answered: -1 and the transport's text.
  void requestFailed();
  // A reply that is neither success nor an error the service names: its
  // first "title" with the HTTP status, or `fallbackText` with 200.
  void unrecognisedReply(W3Client& client, const TXMLTagList& reply,
                         const QString& fallbackText = QStringLiteral("Error parsing server response."));
};

// The agent every service client connects with.
extern const QString kServiceAgent;

// The Google login's result: 0 the connection or request failed, 1 logged
// in (the text is the token), 2 the account must pass the unlock challenge,
// 3 refused (the text says why).
using TGoogleLoginResult = uint8_t;
constexpr TGoogleLoginResult glrFailed = 0;
constexpr TGoogleLoginResult glrLoggedIn = 1;
constexpr TGoogleLoginResult glrChallenge = 2;
constexpr TGoogleLoginResult glrRefused = 3;

// A client that logs in to a Google account before it uploads (Picasa).
class TGoogleAccountClient : public TBasicClientSupport {
public:
  using TBasicClientSupport::TBasicClientSupport;
  virtual TGoogleLoginResult login(const QString& email, const QString& password, QString& text) = 0;
};

// Target numbers of the upload dialog (nEngine).
constexpr int8_t engQuillpix = 0;
constexpr int8_t engFlickr = 1;
constexpr int8_t engPicasa = 2;
constexpr int8_t engImageShack = 3;
constexpr int8_t engCustomFTP = 4;
constexpr int8_t engCustomHTTP = 5;

// Where the drivers get their clients, one new client per upload (and per
// Google login attempt). Null means the program has no client for that
// service; the driver then reports that and uploads nothing.
class TServiceClients {
public:
  virtual ~TServiceClients() = default;
  // Quillpix, ImageShack or Flickr (engQuillpix, engImageShack, engFlickr).
  virtual std::unique_ptr<TBasicClientSupport> makeClient(int8_t nEngine, const _TProxyOptions& proxy) = 0;
  virtual std::unique_ptr<TGoogleAccountClient> makePicasaClient(const _TProxyOptions& proxy) = 0;
};

// The factory in force: the program's own until a test installs one.
TServiceClients& serviceClients();
// Installs `replacement` (not owned); null restores the program's.
void installServiceClients(TServiceClients* replacement);
// The service clients set their own factory as the program's at start-up.
void setDefaultServiceClients(TServiceClients* clients);
