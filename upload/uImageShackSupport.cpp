/*
 * Sends the images one by one over a single connection object and turns each XML reply into a
 * record with the page's link. A failed request, an error text in the reply or a reply with no
 * page link ends the loop, leaving the reason in the inherited error fields. The records gathered
 * so far are returned in every case.
 */
#include "upload/uImageShackSupport.h"

#include "net/uXMLTagList.h"
#include "upload/uServiceClients.h"

TUploadedFilesList TImageShackSupport::uploadFiles(TBasicUploadDescriptor& descriptor) {
  // A descriptor of another type makes this reference cast throw std::bad_cast before anything is
  // sent.
  auto& d = dynamic_cast<TImageShackUploadDescriptor&>(descriptor);
  TUploadedFilesList results;
  std::unique_ptr<W3Client> transport = openService(imageShackHost());
  if (!transport) return results;
  const QString key = imageShackKey();

  for (_TFileInMemoryDescriptor& file : d.vFiles) {
    transport->clearAll();
    transport->addArgument(QStringLiteral("key"), key);
    // The stream is moved out of the descriptor, so an image can be sent once; a second run needs
    // newly encoded files.
    transport->addStreamArgument(QStringLiteral("fileupload"), std::move(file.pStream), file.strFileName);
    transport->addArgument(QStringLiteral("tags"), d.strTags);
    transport->addArgument(QStringLiteral("rembar"), d.bRemoveBar ? QStringLiteral("1") : QStringLiteral("0"));
    transport->addArgument(QStringLiteral("public"), d.bPublic ? QStringLiteral("yes") : QStringLiteral("no"));
    // An account needs both; half a login would upload anonymously anyway.
    if (!d.strUser.isEmpty() && !d.strPassword.isEmpty()) {
      transport->addArgument(QStringLiteral("a_username"), d.strUser);
      transport->addArgument(QStringLiteral("a_password"), d.strPassword);
    }
    if (!transport->request(QStringLiteral("/upload_api.php"), 2)) {
      requestFailed();
      break;
    }
    QString text;
    if (!transport->readResponseText(text)) {
      requestFailed();
      break;
    }
    const TXMLTagList reply(text);
    strErrorText = getTagValue(reply, QStringLiteral("error"));
    if (!strErrorText.isEmpty()) {
      nErrorCode = 403;
      break;
    }
    const QString page = getTagValue(reply, QStringLiteral("ad_link"));
    if (page.isEmpty()) {
      unrecognisedReply(*transport, reply);
      break;
    }
    _TUploadedFileDescriptor record(page);
    record.strImageLink = getTagValue(reply, QStringLiteral("image_link"));
    record.strThumbnailLink = getTagValue(reply, QStringLiteral("thumb_link"));
    record.nPageIndex = file.nPageIndex;
    results.push_back(record);
  }
  return results;
}
