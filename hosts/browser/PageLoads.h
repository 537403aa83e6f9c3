// What a page of the browser host is still fetching or bringing into view,
// for the browser's "busy" state: the requests begun since the page last
// scrolled that have not ended (what its script asks for as things come into
// view: images it gives their source then, content it asks its server for),
// a short settle after the last of them ended, the frames the page draws
// before it has started them and after they ended, the timers its scroll
// handlers set (a loader that waits until the scrolling stopped) until they
// ran, images in view still loading, and animations and transitions in view
// that end soon (an image that fades in).
//
// Requests are seen beginning by the page's request interceptor and ending
// in the page's record of the resources it fetched. A request that never
// shows up there (one that failed before an answer came) keeps the page
// busy: callers bound their wait.
#pragma once
#include <QElapsedTimer>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <deque>

class QWebEnginePage;

namespace olhost {

class PageLoads final : public QWebEngineUrlRequestInterceptor {
public:
  // Watches `page` for its lifetime (a child of it).
  explicit PageLoads(QWebEnginePage* page);

  // Whether the page is fetching any of them now; false when it cannot be
  // asked (its script's dialog waits).
  bool busy();

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
  void forgetOld(qint64 now);
  struct Request {
    QUrl url;
    qint64 begunAt; // on `clock`
  };
  QWebEnginePage* pPage;
  QElapsedTimer clock;
  std::deque<Request> vRequests; // begun, not known to have ended, oldest first
  qint64 nLastBegunAt = -1;      // on `clock`
};

// The page's watcher, or null.
PageLoads* pageLoads(QWebEnginePage* page);

} // namespace olhost
