#include "platform/com/BrowserAutomation.h"

namespace ol::com {
namespace {

// REGDB_E_CLASSNOTREG: the browser's class is not registered here.
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);

class NoBrowser final : public BrowserAutomation {
public:
  std::unique_ptr<WebBrowserApp> createBrowser(HRESULT& result) override {
    result = kClassNotRegistered;
    return nullptr;
  }
};

NoBrowser gNoBrowser;
BrowserAutomation* gInstalled = nullptr;

} // namespace

BrowserAutomation& browserAutomation() { return gInstalled ? *gInstalled : gNoBrowser; }
void installBrowserAutomation(BrowserAutomation* replacement) { gInstalled = replacement; }

} // namespace ol::com
