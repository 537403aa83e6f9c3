// The modal dialogs (message boxes, modal forms) that other processes show
// on the X server, as a test finds them there: the client windows of those
// processes (by _NET_WM_PID) that are mapped, of the dialog type and in the
// modal state. What such a window says inside cannot be read from the
// server: only its caption.
#pragma once
#include <string>
#include <vector>

namespace ol::test {

class ModalWindows {
public:
  struct Window {
    unsigned long id = 0;
    long pid = 0;
    std::string caption; // UTF-8
  };

  ModalWindows();
  ~ModalWindows();
  ModalWindows(const ModalWindows&) = delete;
  ModalWindows& operator=(const ModalWindows&) = delete;

  bool connected() const { return pDisplay != nullptr; }
  // Those of the processes `pids` up now, in no particular order.
  std::vector<Window> of(const std::vector<long>& pids);

private:
  void* pDisplay = nullptr;
};

} // namespace ol::test
