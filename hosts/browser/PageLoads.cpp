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

// After the last request a scroll began ended, the page still gets this
// long to show what it brought (an image's load handler that starts its
// fade-in runs after the fetch is recorded as ended).
constexpr qint64 kSettleMs = 150;
// A timer longer than this that a scroll handler sets is not what shows
// what came into view; an animation that ends later than this is not
// waited for.
constexpr int kLongestWaitMs = 2000;

// Kept in the host's own script world from the document's creation on: the
// page's scripts cannot see it. `scrolledAt` is when the page last scrolled
// (-1: never), `frames` the frames drawn since then or since the last ended
// fetch (up to kSettleFrames), `ended` the addresses of the fetches that
// ended since the host last asked, `endedAt` when the last one ended (-1:
// none yet), `timers` how many of the timers the page's scroll handlers set
// (kTimerHook tells) have not run yet, `changed` whether the document changed
// since the view was last known to show it (waitForDrawnPage), as a new one
// has.
const QString kWatcher =
    QStringLiteral("(function(){if(window.olLoads)return;"
                   "var s=window.olLoads={scrolledAt:-1,frames:%2,ended:[],endedAt:-1,timers:0,changed:true};"
                   "new MutationObserver(function(){s.changed=true;}).observe(document,"
                   "{attributes:true,childList:true,characterData:true,subtree:true});"
                   "function count(){requestAnimationFrame(function(){if(++s.frames<%2)count();});}"
                   "function again(){var counting=s.frames<%2;s.frames=0;if(!counting)count();}"
                   "addEventListener('scroll',function(){s.scrolledAt=performance.now();again();},"
                   "{capture:true,passive:true});"
                   "document.addEventListener('olscrolltimerset',function(){s.timers++;});"
                   "document.addEventListener('olscrolltimerdone',function(){if(s.timers>0)s.timers--;});"
                   "try{new PerformanceObserver(function(l){l.getEntries().forEach(function(e){s.ended.push(e.name);});"
                   "if(s.ended.length>%1)s.ended.splice(0,s.ended.length-%1);s.endedAt=performance.now();again();})"
                   ".observe({type:'resource',buffered:true});}catch(x){}})();")
        .arg(kEndedKept)
        .arg(kSettleFrames);

// Run in the page's own script world from the document's creation on: the
// timers (up to kLongestWaitMs) that the page sets while it handles a
// scroll, or from such a timer, are told to the watcher as they are set and
// as they run or are cleared. The page's script sees setTimeout,
// clearTimeout and clearInterval wrapped.
const QString kTimerHook =
    QStringLiteral("(function(){var w=window,d=document,set=w.setTimeout,clear=w.clearTimeout,"
                   "clearEvery=w.clearInterval,fire=EventTarget.prototype.dispatchEvent,E=w.Event,"
                   "live=new Set(),scrolling=false,inside=0;"
                   "function tell(kind){try{fire.call(d,new E(kind));}catch(x){}}"
                   "function forget(id){if(live.delete(id))tell('olscrolltimerdone');}"
                   "w.addEventListener('scroll',function(){if(scrolling)return;scrolling=true;"
                   "set.call(w,function(){scrolling=false;},0);},{capture:true,passive:true});"
                   "w.setTimeout=function(f,ms){if(!(scrolling||inside)||typeof f!=='function'||+ms>%1)"
                   "return set.apply(w,arguments);var rest=Array.prototype.slice.call(arguments,2),id;"
                   "id=set.call(w,function(){forget(id);inside++;try{return f.apply(w,rest);}finally{inside--;}},ms);"
                   "live.add(id);tell('olscrolltimerset');return id;};"
                   "w.clearTimeout=function(id){forget(id);return clear.apply(w,arguments);};"
                   "w.clearInterval=function(id){forget(id);return clearEvery.apply(w,arguments);};})();")
        .arg(kLongestWaitMs);

// [still drawing, ms since the scroll or -1, the ended fetches, ms since
// the last ended or -1, images in view loading, animations in view ending
// soon, scroll timers not run], taking the ended fetches.
const QString kAsk =
    QStringLiteral("(function(){var s=window.olLoads;if(!s)return null;var ended=s.ended;s.ended=[];"
                   "var now=performance.now();"
                   "function shows(e){var r=e.getBoundingClientRect();return r.width>0&&r.height>0&&r.bottom>0&&"
                   "r.right>0&&r.top<innerHeight&&r.left<innerWidth;}"
                   "var loading=Array.prototype.some.call(document.images,function(i){return !i.complete&&shows(i);});"
                   "var moving=document.getAnimations().some(function(a){if(a.playState!=='running'||!a.effect)"
                   "return false;var t=a.effect.getComputedTiming(),e=a.effect.target;"
                   "return isFinite(t.endTime)&&t.endTime-t.localTime<=%2&&!!e&&shows(e);});"
                   "return [s.frames<%1,s.scrolledAt<0?-1:now-s.scrolledAt,ended,"
                   "s.endedAt<0?-1:now-s.endedAt,loading,moving,s.timers];})()")
        .arg(kSettleFrames)
        .arg(kLongestWaitMs);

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
  // Both run as each document is made, in the main frame only: the watcher
  // in a world of its own, the timer hook in the page's, whose timers it
  // follows.
  const auto insert = [page](const char* name, const QString& source, quint32 world) {
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setSourceCode(source);
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
  };
  insert("olLoads", kWatcher, QWebEngineScript::ApplicationWorld);
  insert("olScrollTimers", kTimerHook, QWebEngineScript::MainWorld);
  page->setUrlRequestInterceptor(this);
}

void PageLoads::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!watched(info)) return;
  const qint64 now = clock.elapsed();
  forgetOld(now);
  vRequests.push_back({withoutFragment(info.requestUrl()), now});
  nLastBegunAt = now;
}

void PageLoads::forgetOld(qint64 now) {
  while (!vRequests.empty() && now - vRequests.front().begunAt > kForgetMs)
    vRequests.pop_front();
}

bool PageLoads::busy() {
  if (pageWaitsForDialog(pPage)) return false;
  const QVariantList state = runScript(pPage, kAsk).toList();
  if (state.size() != 7) return false;
  const qint64 now = clock.elapsed();
  forgetOld(now);
  for (const QVariant& name : state[2].toList()) {
    const QUrl ended = withoutFragment(QUrl(name.toString()));
    const auto it = std::find_if(vRequests.begin(), vRequests.end(), [&](const Request& r) { return r.url == ended; });
    if (it != vRequests.end()) vRequests.erase(it);
  }
  // What shows in the view is still coming, scrolled or not.
  if (state[4].toBool() || state[5].toBool()) return true;
  const double sinceScroll = state[1].toDouble();
  if (sinceScroll < 0) return false;
  if (state[0].toBool() || state[6].toInt() > 0) return true;
  const qint64 scrolledAt = now - static_cast<qint64>(sinceScroll) - kScrollSlackMs;
  if (std::any_of(vRequests.begin(), vRequests.end(), [&](const Request& r) { return r.begunAt >= scrolledAt; }))
    return true;
  const double sinceEnded = state[3].toDouble();
  return nLastBegunAt >= scrolledAt && sinceEnded >= 0 && sinceEnded < kSettleMs;
}

PageLoads* pageLoads(QWebEnginePage* page) {
  return page ? page->findChild<PageLoads*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace olhost
