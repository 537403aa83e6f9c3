// What the program object offers the units below it: progress, the editor
// window's comings and goings, the file-name template, opening files and
// addresses, the options and help, the toolbar's state and the registered
// cursors. Those units reach the program only through this interface, so
// none of them includes the program object's header.
#pragma once
#include <QString>
#include <cstdint>

// The cursor numbers the program registered with the screen at start-up
// (0 until then).
struct TRegisteredCursors {
  int16_t crPlus = 0;
  int16_t crCross = 0;
  int16_t crCrossMinus = 0;
  int16_t crCrossPlus = 0;
  int16_t crNumber = 0;
  int16_t crCircle = 0;
  int16_t crSelectColor = 0;
  int16_t crShapes = 0;
  int16_t crLines = 0;
  int16_t crBrush1 = 0;
  int16_t crBrush3 = 0;
  int16_t crBrush5 = 0;
  int16_t crBrush9 = 0;
  int16_t crBrush13 = 0;
  int16_t crBrush19 = 0;
  int16_t crBrush25 = 0;
};

class TProgramServices {
public:
  // ---- progress window
  virtual void showProgress(const QString& text, int maximum) = 0;
  virtual void stepProgress(int step) = 0;
  virtual void hideProgress() = 0;

  // ---- editor window and options
  virtual void showOptions() = 0;
  virtual void closeEditor() = 0;
  virtual void applySettings() = 0;
  // The default name of a new capture from the naming template.
  virtual QString expandFileNameTemplate(const QString& url, const QString& title) = 0;
  // A project or picture as new pages; whether a page was added.
  virtual bool openFile(const QString& path, bool quiet) = 0;

  // ---- the standalone toolbar
  // "enableResumeMenu" with "enable" or "disable".
  virtual void updateResumeMenu(bool enable) = 0;
  // The region shape the toolbar's captures start with (0 rectangle,
  // 1 ellipse, 2 polygon).
  virtual void setRegionShape(int shape) = 0;

  // ---- links, help and updates
  virtual void openURL(const QString& url) = 0;
  virtual void showHelp() = 0;
  virtual void checkForUpdates(bool manual) = 0;

  virtual const TRegisteredCursors& registeredCursors() const = 0;

protected:
  ~TProgramServices() = default;
};

namespace ol {

// The program object's services while it is the program (the same moment
// _pProgram points at it), else null.
TProgramServices* programServices();

// Installed once by the program object's unit: answers programServices().
using ProgramServicesSource = TProgramServices* (*)();
void setProgramServicesSource(ProgramServicesSource source);

// The registered cursor `member`, or `fallback` (the screen's own number of
// that cursor) without a program.
int16_t registeredCursor(int16_t TRegisteredCursors::*member, int16_t fallback);

} // namespace ol
