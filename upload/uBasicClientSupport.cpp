#include "upload/uBasicClientSupport.h"

TUploadedFilesList TBasicClientSupport::uploadFiles(TBasicUploadDescriptor&) {
  nErrorCode = 0;
  strErrorText.clear();
  return {};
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

void setDefaultServiceClients(TServiceClients* clients) { gDefaultClients = clients ? clients : &gNoClients; }
