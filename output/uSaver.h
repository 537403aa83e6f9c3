// The output dispatcher: one object per output action on the editor
// window's captures, created by the window's commands with an output mode,
// run once and deleted.
// FIXME: smallest form until the output dispatcher lands: execute does
// nothing and reports failure.
#pragma once
#include "platform/vcl/Forms.h"

#include <QString>
#include <cstdint>

// One byte, as stored and passed on.
using TOutputMode = uint8_t;
constexpr TOutputMode omClipboard = 0;
constexpr TOutputMode omEMail = 1;
constexpr TOutputMode omSave = 2;
constexpr TOutputMode omExternalEditor = 3;
constexpr TOutputMode omProject = 4;
constexpr TOutputMode omSaveAs = 5;
constexpr TOutputMode omPrint = 6;

class TSaver : public TForm {
  Q_OBJECT
public:
  TSaver(QWidget* owner, TOutputMode mode);
  // Runs the mode's body once; false for a mode outside 0 to 6.
  bool execute();
  TOutputMode getMode() const { return nMode; }

  // The project file's save dialog: its name is preset for the project
  // Save and read back afterwards.
  struct {
    QString FileName;
  } dlgSaveProjectAs;

private:
  TOutputMode nMode;
};
