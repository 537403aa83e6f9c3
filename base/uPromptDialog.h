// The program's message box: buttons, icon, default button and stay-on-top
// chosen with the Windows message-box flag fields, and an answer that can be
// remembered under a key of the settings root, so the question is asked no
// more. The remembered answers of the usual questions are combo boxes of the
// options form with the same names (0 ask, 1 yes or do not show, 2 no).
#pragma once
#include "platform/vcl/Forms.h"

#include <QImage>
#include <vector>

class TBevel;
class TButton;
class TCheckBox;
class TImage;
class TLabel;
class TPanel;

class TPromptDialog : public TForm {
  Q_OBJECT
public:
  // A topmost dialog has no owner window and stays above other windows.
  TPromptDialog(QWidget* owner, bool topmost);

  // Buttons, icon, default button, texts and check box for the flags.
  void prepare(const QString& caption, const QString& text, unsigned flags, TPosition position, bool noRemember);
  // Sizes the form to its text, check box and buttons.
  void layoutDialog();
  // The visible buttons in order.
  std::vector<TButton*> visibleButtons() const;

  TImage* imgIcon;
  TLabel* mmText;
  TBevel* Bevel1;
  TCheckBox* cbDontShowAgain;
  TBevel* Bevel2;
  TPanel* pnlButtons;
  TButton* btn1;
  TButton* btn2;
  TButton* btn3;
  // Error, information, question and warning, 32 x 32.
  std::vector<QImage> ilIcons;
  const bool bTopmost;
};

// Shows the dialog modally and returns the result code (1 OK, 2 Cancel,
// 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No). With a remember key (and
// noRemember clear), a remembered answer of an OK box (1) or a Yes/No box
// (1 Yes, 2 No) is returned without showing anything.
int showPromptDialog(const QString& caption, const QString& text, unsigned flags, const QString& rememberKey,
                     TPosition position = poScreenCenter, bool topmost = false, bool noRemember = false);
