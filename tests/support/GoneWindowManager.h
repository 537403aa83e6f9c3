// What a window manager that has gone leaves on the root window: its check
// window (_NET_SUPPORTING_WM_CHECK) and the active window it last named
// (_NET_ACTIVE_WINDOW), both windows that no longer exist or, their ids
// taken again, another program's. The server keeps them while any client
// stays connected (it resets only once the last one leaves). Staged for
// the test's length on a connection of its own, which keeps its ids from
// being given to another client; the root's properties are put back as they
// were afterwards.
#pragma once

namespace ol::test {

class GoneWindowManager {
public:
  enum class Active {
    Gone,        // a window that no longer exists
    AnotherLive, // a live window of another client, neither shown nor focused
  };
  // With `managerRuns` the check window lives and names itself, as a
  // running manager's does (the active window is then the manager's word).
  explicit GoneWindowManager(Active active, bool managerRuns = false);
  ~GoneWindowManager();
  GoneWindowManager(const GoneWindowManager&) = delete;
  GoneWindowManager& operator=(const GoneWindowManager&) = delete;

  // Whether the properties were set.
  bool staged() const { return bStaged; }
  // The window _NET_ACTIVE_WINDOW names.
  unsigned long activeWindow() const { return nActive; }

private:
  struct Saved;
  void* pDisplay = nullptr;
  Saved* pSaved = nullptr;
  unsigned long nActive = 0;
  bool bStaged = false;
};

} // namespace ol::test
