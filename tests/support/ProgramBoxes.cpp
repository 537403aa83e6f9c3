/*
 * Turns modal dialogs of the watched processes that the test did not foresee into test failures.
 * Each ProgramBoxes is in a shared list for as long as it lives, and a running wait asks those in
 * the list through programBoxEndsWait. A box is timed from the first look that sees it and
 * reported once it has stood long enough.
 */
#include "tests/support/ProgramBoxes.h"

#include "platform/x11/WindowSystemX11.h"
#include "tests/support/Shots.h"

#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace ol::test {

namespace {

// A static inside the function exists from the first call on, whatever the order in which other
// statics are made.
std::vector<ProgramBoxes*>& live() {
  static std::vector<ProgramBoxes*> all;
  return all;
}

// Long enough for a box to be painted, and for a wait that looks for it by
// its caption to find it first.
constexpr qint64 kStoodMs = 500;

} // namespace

ProgramBoxes::ProgramBoxes() { live().push_back(this); }

ProgramBoxes::~ProgramBoxes() { live().erase(std::find(live().begin(), live().end(), this)); }

void ProgramBoxes::watch(const QProcess* process) {
  // The process id is 0 while a process is not running, so a call before its start adds nothing.
  if (process && process->processId() > 0) pids.push_back(long(process->processId()));
}

void ProgramBoxes::foresee(unsigned long window) {
  if (window) foreseen.insert(window);
}

QString ProgramBoxes::describe(const ModalWindows::Window& box) {
  QString picture;
  ol::x11::WindowSystemX11 ws;
  TRect r;
  if (ws.available() && ws.windowRect(hwndFromId(box.id), r)) {
    const QString name = QStringLiteral("unforeseen-box-%1-%2").arg(box.pid).arg(box.id, 0, 16);
    saveShot(ws.grabScreen(r), name);
    picture = QStringLiteral("; its picture: test-output/%1.png").arg(name);
  }
  return QStringLiteral("a box of the program under test (process %1) that the test did not foresee: caption \"%2\" "
                        "(what it says is not on the X server%3)")
      .arg(box.pid)
      .arg(QString::fromStdString(box.caption), picture);
}

QStringList ProgramBoxes::unforeseen() {
  QStringList out;
  std::map<unsigned long, QElapsedTimer> stillUp;
  for (const ModalWindows::Window& box : windows.of(pids)) {
    if (foreseen.count(box.id)) continue;
    auto it = seen.find(box.id);
    if (it == seen.end()) {
      QElapsedTimer since;
      since.start();
      it = seen.emplace(box.id, since).first;
    }
    // Carries over only boxes seen in this look. One that is gone loses its time, and the same id
    // starts from zero if it comes back.
    stillUp.insert(*it);
    if (it->second.elapsed() < kStoodMs) continue;
    // The failure and the picture are made once for a window id; later looks return the stored
    // text again.
    auto told = reported.find(box.id);
    if (told == reported.end()) {
      told = reported.emplace(box.id, describe(box)).first;
      ADD_FAILURE() << "the wait ended: " << told->second.toStdString();
    }
    out << told->second;
  }
  seen = std::move(stillUp);
  return out;
}

bool programBoxEndsWait() {
  static QElapsedTimer lastLook;
  if (live().empty() || (lastLook.isValid() && lastLook.elapsed() < 100)) return false;
  lastLook.start();
  bool ends = false;
  // Goes on after a hit, so that the boxes of the other objects are timed and reported too.
  for (ProgramBoxes* boxes : live())
    if (!boxes->unforeseen().isEmpty()) ends = true;
  return ends;
}

} // namespace ol::test
