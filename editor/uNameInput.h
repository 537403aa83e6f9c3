// The rename dialog: a one-line name in a memo that takes no returns; the
// nine characters a file name cannot hold are refused as they are typed and
// replaced by "_" (with control characters) when the dialog closes.
#pragma once
#include "platform/vcl/Forms.h"

class TButton;
class TLabel;
class TMemo;

// Backslash, slash, colon, asterisk, question mark, double quote, less-than,
// greater-than and vertical bar.
bool isForbiddenFileNameChar(QChar c);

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

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};
