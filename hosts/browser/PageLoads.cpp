#include "hosts/browser/PageLoads.h"

#include "hosts/browser/ScriptDialogs.h"
#include "hosts/browser/ScriptDom.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>

#include <algorithm>

namespace olhost {

namespace {

// A request begun this long before the page's own clock says it scrolled
// still counts as the scroll's: the two clocks are read a message apart.
constexpr qint64 kScrollSlackMs = 100;
// Requests not known to have ended are forgotten after this.
constexpr qint64 kForgetMs = 60000;

// How many ended fetches the page keeps for the host at most (the latest).
constexpr int kEndedKept = 2000;
// Frames the page draws after a scroll or an ended fetch before what they
// brought counts as shown: the page's observers of what came into view run
// after the first (and may start fetches), and what a fetch brought is
// drawn in the next.
constexpr int kSettleFrames = 2;

// Kept in the host's own script world from the document's creation on: the
// page's scripts cannot see it. `scrolledAt` is when the page last scrolled
// (-1: never), `frames` the frames drawn since then or since the last ended
// fetch (up to kSettleFrames), `ended` the addresses of the fetches that
// ended since the host last asked.
const QString kWatcher =
    QStringLiteral("(function(){if(window.olLoads)return;var s=window.olLoads={scrolledAt:-1,frames:%2,ended:[]};"
                   "function count(){requestAnimationFrame(function(){if(++s.frames<%2)count();});}"
                   "function again(){var counting=s.frames<%2;s.frames=0;if(!counting)count();}"
                   "addEventListener('scroll',function(){s.scrolledAt=performance.now();again();},"
                   "{capture:true,passive:true});"
                   "try{new PerformanceObserver(function(l){l.getEntries().forEach(function(e){s.ended.push(e.name);});"
                   "if(s.ended.length>%1)s.ended.splice(0,s.ended.length-%1);again();})"
                   ".observe({type:'resource',buffered:true});}catch(x){}})();")
        .arg(kEndedKept)
        .arg(kSettleFrames);

// [still drawing, ms since the scroll or -1, the ended fetches], taking the
// ended fetches.
const QString kAsk = QStringLiteral("(function(){var s=window.olLoads;if(!s)return null;var ended=s.ended;s.ended=[];"
                                    "return [s.frames<%1,s.scrolledAt<0?-1:performance.now()-s.scrolledAt,ended];})()")
                         .arg(kSettleFrames);

// The requests whose end shows in the page's record of its fetches.
bool watched(const QWebEngineUrlRequestInfo& info) {
  switch (info.resourceType()) {
  case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
  case QWebEngineUrlRequestInfo::ResourceTypeScript:
  case QWebEngineUrlRequestInfo::ResourceTypeImage:
  case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
  case QWebEngineUrlRequestInfo::ResourceTypeSubResource:
  case QWebEngineUrlRequestInfo::ResourceTypeXhr:
    break;
  default:
    return false;
  }
  const QString scheme = info.requestUrl().scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QUrl withoutFragment(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

} // namespace

PageLoads::PageLoads(QWebEnginePage* page) : QWebEngineUrlRequestInterceptor(page), pPage(page) {
  clock.start();
  QWebEngineScript watcher;
  watcher.setName(QStringLiteral("olLoads"));
  watcher.setSourceCode(kWatcher);
  watcher.setWorldId(QWebEngineScript::ApplicationWorld);
  watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
  watcher.setRunsOnSubFrames(false);
  page->scripts().insert(watcher);
  page->setUrlRequestInterceptor(this);
}

void PageLoads::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!watched(info)) return;
  const qint64 now = clock.elapsed();
  forgetOld(now);
  vRequests.push_back({withoutFragment(info.requestUrl()), now});
}

void PageLoads::forgetOld(qint64 now) {
  while (!vRequests.empty() && now - vRequests.front().begunAt > kForgetMs)
    vRequests.pop_front();
}

bool PageLoads::busy() {
  if (pageWaitsForDialog(pPage)) return false;
  const QVariantList state = runScript(pPage, kAsk).toList();
  if (state.size() != 3) return false;
  const qint64 now = clock.elapsed();
  forgetOld(now);
  for (const QVariant& name : state[2].toList()) {
    const QUrl ended = withoutFragment(QUrl(name.toString()));
    const auto it = std::find_if(vRequests.begin(), vRequests.end(), [&](const Request& r) { return r.url == ended; });
    if (it != vRequests.end()) vRequests.erase(it);
  }
  const double sinceScroll = state[1].toDouble();
  if (sinceScroll < 0) return false;
  if (state[0].toBool()) return true;
  const qint64 scrolledAt = now - static_cast<qint64>(sinceScroll) - kScrollSlackMs;
  return std::any_of(vRequests.begin(), vRequests.end(), [&](const Request& r) { return r.begunAt >= scrolledAt; });
}

PageLoads* pageLoads(QWebEnginePage* page) {
  return page ? page->findChild<PageLoads*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace olhost
