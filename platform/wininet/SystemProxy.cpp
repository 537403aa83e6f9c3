// The desktop's proxy for the per-connection query, through libproxy, which
// reads the environment and the desktop's own settings.
#include "platform/wininet/InetTransfer.h"

#include <proxy.h>

namespace ol::inet::detail {

bool querySystemProxy(SystemProxySettings& settings) {
  pxProxyFactory* factory = px_proxy_factory_new();
  if (!factory) return false;
  char** proxies = px_proxy_factory_get_proxies(factory, "http://www.example.com/");
  if (!proxies) {
    px_proxy_factory_free(factory);
    return false;
  }
  settings = SystemProxySettings();
  // The first HTTP proxy the desktop names for the web is the proxy.
  for (char** p = proxies; *p; ++p) {
    const QString proxy = QString::fromUtf8(*p);
    if (proxy.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
      settings.dwFlags = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
      settings.strProxyServer = normaliseProxyAddress(proxy);
      break;
    }
  }
  px_proxy_factory_free_proxies(proxies);
  px_proxy_factory_free(factory);
  return true;
}

} // namespace ol::inet::detail
