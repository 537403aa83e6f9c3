// The boxes a program under test shows in processes of its own (started by
// the test, as a user or a file manager starts it). While a ProgramBoxes
// lives, every wait (waitUntil) looks at the modal dialogs those processes
// have up on the X server: one the test has not found (foresee) that has
// stood for half a second ends the wait, failing the test with its caption
// and a picture of it (what it says inside is not on the server), instead
// of letting the wait run out its time with the program stuck in the box.
#pragma once
#include "tests/support/ModalWindows.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <map>
#include <set>

class QProcess;

namespace ol::test {

class ProgramBoxes {
public:
  ProgramBoxes();
  ~ProgramBoxes();
  ProgramBoxes(const ProgramBoxes&) = delete;
  ProgramBoxes& operator=(const ProgramBoxes&) = delete;

  // The windows of this started process are looked at from now on.
  void watch(const QProcess* process);
  // The test found this window (a client window's id): it answers it.
  void foresee(unsigned long window);

  // The boxes up now that the test has not found and that have stood long
  // enough to be painted, each described; those not described before fail
  // the running test. For waitUntil.
  QStringList unforeseen();

private:
  ModalWindows windows;
  std::vector<long> pids;
  std::set<unsigned long> foreseen;
  // The boxes reported, each as the failure described it.
  std::map<unsigned long, QString> reported;
  std::map<unsigned long, QElapsedTimer> seen;
  QString describe(const ModalWindows::Window& box);
};

// Whether a box of a watched program ends the running wait (see above);
// looks at the server no more than ten times a second.
bool programBoxEndsWait();

} // namespace ol::test
