/*
 * Carries the steps the hosting-service clients share: opening a connection, turning a failure
 * into the two error fields, and choosing the factory that makes the clients. openService comes
 * first in an operation and clears the error fields; requestFailed and unrecognisedReply fill them
 * later. The factory is picked through two pointers, the installed one before the default one, and
 * neither owns what it points to.
 */
#include "upload/uBasicClientSupport.h"

#include "base/uFormOptions.h"
#include "net/uInternetStatusForm.h"
#include "net/uXMLTagList.h"

const QString kServiceAgent = QStringLiteral("Mozilla/4.0 (compatible; )");

TUploadedFilesList TBasicClientSupport::uploadFiles(TBasicUploadDescriptor&) {
  nErrorCode = 0;
  strErrorText.clear();
  return {};
}

std::unique_ptr<W3Client> TBasicClientSupport::openService(const QString& baseUrl) {
  QWidget* debug = TRegistryOptions::findControl(QStringLiteral("chkDebugMode"), liveOptionsForm());
  auto client = std::make_unique<W3Client>(debug && TRegistryOptions::getControlValue(debug) != 0);
  client->setProxy(strProxyOptions);
  nErrorCode = 0;
  strErrorText.clear();
  if (!baseUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    nErrorCode = -2;
    strErrorText = QStringLiteral("The service address must begin with https://\r\n\r\n") + baseUrl;
    return nullptr;
  }
  if (client->connect(baseUrl, QString(), QString(), kServiceAgent, true)) return client;
  nErrorCode = -2;
  strErrorText = getLastW3Error();
  return nullptr;
}

void TBasicClientSupport::requestFailed() {
  nErrorCode = -1;
  strErrorText = getLastW3Error();
}

void TBasicClientSupport::unrecognisedReply(W3Client& client, const TXMLTagList& reply, const QString& fallbackText) {
  const QString title = getTagValue(reply, QStringLiteral("title"));
  if (!title.isEmpty()) {
    strErrorText = title;
    nErrorCode = client.queryStatusCode();
  } else {
    strErrorText = fallbackText;
    nErrorCode = 200;
  }
}

namespace {

// Until the service clients register theirs: no client for any service.
class TNoServiceClients final : public TServiceClients {
public:
  std::unique_ptr<TBasicClientSupport> makeClient(int8_t, const _TProxyOptions&) override { return nullptr; }
  std::unique_ptr<TGoogleAccountClient> makePicasaClient(const _TProxyOptions&) override { return nullptr; }
};

TNoServiceClients gNoClients;
TServiceClients* gDefaultClients = &gNoClients;
TServiceClients* gInstalledClients = nullptr;

} // namespace

TServiceClients& serviceClients() { return gInstalledClients ? *gInstalledClients : *gDefaultClients; }

void installServiceClients(TServiceClients* replacement) { gInstalledClients = replacement; }

// gDefaultClients never becomes null: a null argument puts gNoClients back, so serviceClients can
// dereference it without a test.
void setDefaultServiceClients(TServiceClients* clients) { gDefaultClients = clients ? clients : &gNoClients; }
