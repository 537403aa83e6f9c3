#include "platform/com/BrowserAutomation.h"

#include "platform/com/BrowserHost.h"

namespace ol::com {
namespace {

// The browser host the user runs, over the message bus; with none running
// the browser's class counts as not registered.
class RunningHost final : public BrowserAutomation {
public:
  std::unique_ptr<WebBrowserApp> createBrowser(HRESULT& result) override { return connectRunningBrowserHost(result); }
};

RunningHost gRunningHost;
BrowserAutomation* gInstalled = nullptr;

} // namespace

BrowserAutomation& browserAutomation() { return gInstalled ? *gInstalled : gRunningHost; }
void installBrowserAutomation(BrowserAutomation* replacement) { gInstalled = replacement; }

} // namespace ol::com
