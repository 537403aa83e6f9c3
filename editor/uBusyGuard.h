// The editor window's busy flag (bBusy) brackets every output, project and
// options command through this guard, which clears it however the command
// ends; a command that finds it set returns at once, so neither an exception
// nor a command nested in another's modal loop leaves it wrong.
#pragma once

// Holds the flag for one command: false from begin() when another command holds it.
class TBusyGuard {
public:
  explicit TBusyGuard(bool& flag) : flag(flag) {}
  ~TBusyGuard() {
    if (held) flag = false;
  }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;
  bool begin() {
    if (flag) return false;
    flag = held = true;
    return true;
  }

private:
  bool& flag;
  bool held = false;
};
