/*
 * Builds one request from the descriptor, sends it and turns the XML reply into upload records.
 * The stages run in a fixed order: open the transport, add the form fields, hand over the file
 * streams, send, then read and parse the reply. A stage that fails ends the run with an empty
 * list.
 */
#include "upload/uQuillpixSupport.h"

#include "net/uXMLTagList.h"
#include "upload/uServiceClients.h"

#include <QStringList>
#include <algorithm>

namespace {
QString yesNo(bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); }
} // namespace

TUploadedFilesList TQuillpixSupport::uploadFiles(TBasicUploadDescriptor& descriptor) {
  // The cast is to a reference, so a descriptor of another type throws std::bad_cast instead of
  // giving null.
  auto& d = dynamic_cast<TQuillpixUploadDescriptor&>(descriptor);
  TUploadedFilesList results;
  std::unique_ptr<W3Client> transport =
      openService(quillpixHost() + QStringLiteral("/upload_file_new.php"));
  if (!transport) return results;

  transport->addArgument(QStringLiteral("advanced"), QStringLiteral("yes"));
  // A login of nothing but blanks counts as none, and then neither login nor password is sent.
  if (!d.strLogin.trimmed().isEmpty()) {
    transport->addArgument(QStringLiteral("login"), d.strLogin);
    transport->addArgument(QStringLiteral("password"), d.strPassword);
  }
  transport->addArgument(QStringLiteral("title"), d.strTitle);
  transport->addArgument(QStringLiteral("description"), d.strDescription);
  transport->addArgument(QStringLiteral("tags"), d.strTags);
  transport->addArgument(QStringLiteral("public"), yesNo(d.bPublic));
  transport->addArgument(QStringLiteral("hidden"), yesNo(d.bHidden));
  for (size_t i = 0; i < d.vFiles.size(); ++i) {
    _TFileInMemoryDescriptor& file = d.vFiles[i];
    if (!file.pStream) continue;
    // The stream is given away here, so the descriptor cannot serve a second upload. The field
    // number is the position in vFiles: if the second of three files has no stream, the request
    // carries file[0] and file[2].
    transport->addStreamArgument(QStringLiteral("file[%1]").arg(i), std::move(file.pStream), file.strFileName);
  }
  if (!transport->request(QString(), 2)) {
    requestFailed();
    return results;
  }

  QString text;
  if (!transport->readResponseText(text)) {
    requestFailed();
    return results;
  }
  const TXMLTagList reply(text);
  const QString status = getTagValue(reply, QStringLiteral("status")).toUpper();
  if (status == QLatin1String("OK")) {
    QStringList engines, images, thumbs;
    findTagValues(reply, engines, QStringLiteral("engine"));
    findTagValues(reply, images, QStringLiteral("image"));
    findTagValues(reply, thumbs, QStringLiteral("thumb"));
    // The shortest list sets the count, so no index leaves its list: sizes 3, 3 and 2 give two
    // records, the first built from elements 2, 2 and 1.
    const qsizetype count = std::min({engines.size(), images.size(), thumbs.size()});
    for (qsizetype k = 1; k <= count; ++k) {
      _TUploadedFileDescriptor record(engines[engines.size() - k]);
      record.strImageLink = images[images.size() - k];
      record.strThumbnailLink = thumbs[thumbs.size() - k];
      results.push_back(record);
    }
  } else if (status == QLatin1String("ERROR")) {
    strErrorText = getTagValue(reply, QStringLiteral("message"));
  } else {
    // With any other status, or none, the whole reply becomes the error text.
    strErrorText = text;
  }
  return results;
}
