/*
 * Trades an account name and password for a token, then posts pictures one by one to a photo album
 * service with that token. login and uploadFiles each open a transport of their own through
 * openService and return early when they get none. Login replies are plain text searched by key,
 * while upload replies are XML read through TXMLTagList. A failed transfer goes to requestFailed;
 * a refusal by the server comes back as message text from login and as nErrorCode with
 * strErrorText from uploadFiles. The token is not kept here: uploadFiles reads it from the
 * descriptor's strAuthToken.
 */
#include "upload/uPicasaSupport.h"

#include "base/uMiscUtils.h"
#include "net/uXMLTagList.h"
#include "platform/vcl/SysUtils.h"
#include "upload/uServiceClients.h"

#include <QStringList>

namespace {

// Codes are compared exactly, case included. A code without an entry here is not lost, since login
// then shows the code itself.
struct TLoginError {
  const char* szCode;
  const char* szMessage;
};

// The account service's error codes and what the user is told.
constexpr TLoginError kLoginErrors[] = {
    {"CaptchaRequired",
     "A CAPTCHA is required. (A response with this error code will also contain an image URL and a CAPTCHA token.)"},
    {"BadAuthentication", "The login request used a username or password that is not recognized."},
    {"TermsNotAgreed",
     "The user has not agreed to terms. The user will need to access their Google account directly\r\n"
     "to resolve the issue before logging in using a non-Google application."},
    {"NotVerified", "The account email address has not been verified. The user will need to access their Google "
                    "account directly\r\nto resolve the issue before logging in using a non-Google application."},
    {"Unknown", "The error is unknown or unspecified; the request contained invalid input or was malformed."},
    {"AccountDeleted", "The user account has been deleted."},
    {"AccountDisabled", "\tThe user account has been disabled."},
    {"ServiceDisabled",
     "The user's access to the specified service has been disabled. (The user account may still be valid.)"},
    {"ServiceUnavailable", "The service is not available; try again later."},
};

const QString kCanonicalRel = QStringLiteral("http://schemas.google.com/photos/2007#canonical");

// The value after the first `key` up to the next line feed, or to the end
// of the reply when none follows (the last line of a reply may lack one).
QString replyValue(const QString& reply, const QString& key) {
  // The key must occur in the reply; login tests this with contains before it calls. With the key
  // "Error=" and the reply line "Error=NotVerified", start is 6 and the line feed is at 17, so 11
  // characters are taken.
  const qsizetype start = reply.indexOf(key) + key.size();
  const qsizetype end = reply.indexOf(QLatin1Char('\n'), start);
  return end < 0 ? reply.mid(start) : reply.mid(start, end - start);
}

} // namespace

// The file name loses its folder, so no local path is sent. All three values go into one arg call,
// which fills the markers in a single pass: a title that itself holds "%3" stays as typed.
QString buildPicasaAtomEntry(const QString& fileName, const QString& title, const QString& tags) {
  return QStringLiteral("<entry xmlns='http://www.w3.org/2005/Atom' "
                        "xmlns:exif='http://schemas.google.com/photos/exif/2007' "
                        "xmlns:geo='http://www.w3.org/2003/01/geo/wgs84_pos#' "
                        "xmlns:gml='http://www.opengis.net/gml' "
                        "xmlns:georss='http://www.georss.org/georss' "
                        "xmlns:media='http://search.yahoo.com/mrss/' "
                        "xmlns:gphoto='http://schemas.google.com/photos/2007'>"
                        "<title>%1</title><summary>%2</summary>"
                        "<media:group><media:keywords>%3</media:keywords></media:group>"
                        "<category scheme='http://schemas.google.com/g/2005#kind' "
                        "term='http://schemas.google.com/photos/2007#photo'/></entry>")
      .arg(escapeXML(ExtractFileName(fileName)), escapeXML(title), escapeXML(tags));
}

TGoogleLoginResult TPicasaSupport::login(const QString& email, const QString& password, QString& text) {
  text.clear();
  std::unique_ptr<W3Client> transport = openService(googleAccountHost());
  if (!transport) return glrFailed;
  transport->addArgument(QStringLiteral("accountType"), QStringLiteral("HOSTED_OR_GOOGLE"));
  // Name and password may hold characters with a meaning in form data, such as & or +, so they are
  // encoded; the fixed values around them hold none.
  transport->addArgument(QStringLiteral("Email"), urlEncode(email));
  transport->addArgument(QStringLiteral("Passwd"), urlEncode(password));
  transport->addArgument(QStringLiteral("service"), QStringLiteral("lh2"));
  transport->addArgument(QStringLiteral("source"), QStringLiteral("Dravensoft-Vornikap-0.xx"));
  if (!transport->request(QStringLiteral("/accounts/ClientLogin"), 1)) {
    requestFailed();
    return glrFailed;
  }
  QString reply;
  if (!transport->readResponseText(reply)) {
    requestFailed();
    return glrFailed;
  }
  const int32_t status = transport->queryStatusCode();
  // Status and key must both fit before a value is cut out. A reply that fits neither branch, or
  // whose value is empty, drops to the general message at the end.
  if (status == 200 && reply.contains(QLatin1String("Auth="))) {
    text = replyValue(reply, QStringLiteral("Auth="));
    // A reply that names no token is no login.
    if (!text.isEmpty()) return glrLoggedIn;
  } else if (status == 403 && reply.contains(QLatin1String("Error="))) {
    const QString code = replyValue(reply, QStringLiteral("Error="));
    for (const TLoginError& error : kLoginErrors) {
      if (code != QLatin1String(error.szCode)) continue;
      text = QString::fromUtf8(error.szMessage);
      // Both outcomes carry the table's text; the separate result lets the caller tell a CAPTCHA
      // request from a plain refusal.
      return code == QLatin1String("CaptchaRequired") ? glrChallenge : glrRefused;
    }
    text = code;
    if (!text.isEmpty()) return glrRefused;
  }
  text = QStringLiteral("Error parsing response from Google");
  return glrRefused;
}

TUploadedFilesList TPicasaSupport::uploadFiles(TBasicUploadDescriptor& descriptor) {
  // A cast to a reference throws std::bad_cast when the descriptor is of another type, so a wrong
  // caller does not get an empty result.
  auto& d = dynamic_cast<TPicasaUploadDescriptor&>(descriptor);
  TUploadedFilesList results;
  std::unique_ptr<W3Client> transport = openService(picasaHost());
  if (!transport) return results;

  for (_TFileInMemoryDescriptor& file : d.vFiles) {
    // One transport serves the whole loop, so it is emptied before the headers and parts of the
    // next image are added.
    transport->clearAll();
    transport->addHeader(QStringLiteral("GData-Version"), QStringLiteral("2"));
    transport->addHeader(QStringLiteral("Authorization"), QStringLiteral("GoogleLogin auth=") + d.strAuthToken);
    transport->addHeader(QStringLiteral("MIME-version"), QStringLiteral("1.0"));
    transport->addArgument(QStringLiteral("xml"), buildPicasaAtomEntry(file.strFileName, d.strTitle, d.strTags),
                           QStringLiteral("application/atom+xml"));
    // The stream is given up to the request, which is why the loop variable is not const. A
    // descriptor that has been through here cannot be sent a second time as it is.
    transport->addStreamArgument(QStringLiteral("filename"), std::move(file.pStream), file.strFileName);
    if (!transport->request(QStringLiteral("/data/feed/api/user/default/albumid/default"), 3)) {
      requestFailed();
      break;
    }
    QString text;
    if (!transport->readResponseText(text)) {
      requestFailed();
      break;
    }
    const int32_t status = transport->queryStatusCode();
    if (status != 200 && status != 201) {
      nErrorCode = status;
      strErrorText = text;
      break;
    }
    const TXMLTagList reply(text);
    // The page address is the one link a record must have. The image and thumbnail links below may
    // stay empty without failing the upload.
    const QString page =
        getTagAttribute(reply, QStringLiteral("link"), QStringLiteral("href"), QStringLiteral("rel"), kCanonicalRel);
    if (page.isEmpty()) {
      unrecognisedReply(*transport, reply, QStringLiteral("Error parsing XML response from server."));
      break;
    }
    _TUploadedFileDescriptor record(page);
    record.strImageLink = getTagAttribute(reply, QStringLiteral("content"), QStringLiteral("src"));
    QStringList thumbnails;
    findTagAttributes(reply, thumbnails, QStringLiteral("media:thumbnail"), QStringLiteral("url"));
    if (!thumbnails.isEmpty()) record.strThumbnailLink = thumbnails.last();
    // The list can be shorter than vFiles after a break, so each record carries the index of its
    // page.
    record.nPageIndex = file.nPageIndex;
    results.push_back(record);
  }
  return results;
}
