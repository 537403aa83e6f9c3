// The rename dialog: a one-line name in a memo that takes no returns; the
// nine characters a file name cannot hold are refused as they are typed and
// replaced by "_" (with control characters) when the dialog closes, and a
// name is held to the length a page keeps.
#pragma once
#include "platform/vcl/Forms.h"

class TButton;
class TLabel;
class TMemo;

// Backslash, slash, colon, asterisk, question mark, double quote, less-than,
// greater-than and vertical bar.
bool isForbiddenFileNameChar(QChar c);

// The longest capture name a page keeps, and so a project gives back: far
// longer than a file name (a save cuts the file's name further).
constexpr qsizetype kMaxCaptureNameChars = 1024;
// The name held to `limit` characters, never cut inside a character.
QString boundedCaptureName(const QString& name, qsizetype limit = kMaxCaptureNameChars);
// The name as the rename box leaves it, and so as every page is named:
// every forbidden character, every control character (C0, DEL, C1, the line
// and paragraph separators), every invisible one (U+200B, U+2060, U+FEFF)
// and every bidirectional control an underscore.
QString cleanCaptureName(const QString& name);

class TNameInput : public TForm {
  Q_OBJECT
public:
  explicit TNameInput(QWidget* owner = nullptr);

  TMemo* memName = nullptr;
  TLabel* Label28 = nullptr;
  TLabel* Label1 = nullptr;
  TButton* Button2 = nullptr; // OK
  TButton* Button1 = nullptr; // Cancel

  // The memo's key filter: true when the key is swallowed.
  bool edtNameKeyPress(QChar key);
  // On every close: the name made a plain file name.
  void FormClose();
  // After every change of the memo: a name longer than a page keeps is
  // cut to kMaxCaptureNameChars, and the user told so (once a dialog).
  void memNameChange();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  bool bToldTooLong = false;
};
