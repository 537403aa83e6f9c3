/*
 * Builds a fixed-size help dialog that explains the optional reply tags read after an upload and
 * shows a sample error reply. The constructor creates all controls and the text; showing the
 * dialog only adds the window icon.
 */
#include "upload/uXMLDescriptionForm.h"

#include "base/uVornikapOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"

#include <QFont>
#include <QStringList>

TXMLFieldsInfo::TXMLFieldsInfo(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("XMLFieldsInfo"));
  SetCaption(QStringLiteral("Additional XML fields info"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(445, 240);

  // The memo fills the full width down to 208, leaving a 32-pixel strip for the button, which at
  // 211 with height 25 ends at 236 of 240.
  Memo1 = makeControl<TMemo>(this, QStringLiteral("Memo1"), 0, 0, 445, 208);
  Memo1->setFrameShape(QFrame::NoFrame);
  // The help fits the dialog at the dialogs' small size: long lines wrap at
  // the memo's width rather than scroll sideways.
  QFont small = Memo1->font();
  // A size in pixels keeps the text in proportion to the memo, whose bounds are also given as
  // plain numbers.
  small.setPixelSize(11);
  Memo1->setFont(small);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->SetReadOnly(true);
  Memo1->SetText(QStringList{
      QStringLiteral("Vornikap uses the following tag data additionally (if specified) to handle the uploading "),
      QStringLiteral("process:"),
      QString(),
      QStringLiteral("* <STATUS>: the data can be either OK or ERROR"),
      QStringLiteral("* <MESSAGE>: contains the error description (when status tag data equals to ERROR)"),
      QString(),
      QStringLiteral("Example:"),
      QString(),
      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
      QStringLiteral("<response>"),
      QStringLiteral("    <status>ERROR</status>"),
      QStringLiteral("    <message>The image size is too big.</message>"),
      QStringLiteral("</response>"),
  }.join(QStringLiteral("\r\n")));

  // Left edge 185 plus half of 75 gives 222.5, the middle of the 445 width.
  Button1 = makeControl<TButton>(this, QStringLiteral("Button1"), 185, 211, 75, 25);
  Button1->SetCaption(QStringLiteral("Close"));
  Button1->SetDefault(true);
  // The modal result lets a click end a modal run without a click handler.
  Button1->SetModalResult(mrOk);
  // Escape closes with the same result as the button.
  Button1->SetCancel(true);

  OnShow = [this](TObject* s) { FormShow(s); };
}

void TXMLFieldsInfo::FormShow(TObject*) { setWindowIcon(smallDialogIcon()); }
