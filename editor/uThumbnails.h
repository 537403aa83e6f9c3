// Page thumbnails made off the user-interface thread. A job takes the page's
// rendered canvas as the page shows it, shared and never written again (a
// later render of the page goes into pixels of its own), scales it down on
// a worker thread at idle priority in one read, and waits for the editor
// window's timer to apply the result. Nothing full-size is made or copied
// on the user-interface thread, and the worker touches nothing but the
// shared pixels it only reads.
#pragma once
#include <QImage>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class TEditForm;

// Where a source of w x h goes in a W x H thumbnail, aspect kept, centred
// (integer arithmetic; non-positive sizes keep W x H).
QRect fitThumbnail(int W, int H, int w, int h);

class TThumbCreator {
public:
  // Takes the page's canvas (user-interface thread) and starts the worker.
  TThumbCreator(TEditForm* page, int thumbWidth, int thumbHeight);
  // Joins the worker, then frees the pictures.
  ~TThumbCreator();
  TThumbCreator(const TThumbCreator&) = delete;
  TThumbCreator& operator=(const TThumbCreator&) = delete;

  // The worker has ended; its results may be read.
  bool finished() const { return bFinished.load(std::memory_order_acquire); }
  // The page the job belongs to, only compared.
  const TEditForm* pPage;
  const uint64_t nPageSerial;
  // Every step so far succeeded; the thumbnail is used only then.
  bool bOk = false;
  // The thumbnail, once finished.
  QImage thumb;

  // Runs at the start of every job body, on the worker (tests hold jobs
  // with it); set it while no job runs.
  static std::function<void()> bodyHook;

private:
  void Execute();
  int nThumbWidth;
  int nThumbHeight;
  // The page's canvas, shared; the content rectangle on it (possibly
  // reaching past it: what lies outside is white).
  QImage source;
  QRect content;
  std::atomic<bool> bFinished{false};
  std::thread worker;
};
