// The hidden window that receives the downloader's results. Every message
// sent to it is first offered to the hook its creator gives; what the hook
// does not finish goes on to the form's own handling.
#pragma once
#include "base/uExport.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"

#include <functional>

// True means "handled".
using TMessageHook = std::function<bool(TMessage& message)>;

class TMessageHandlerForm : public TForm {
  Q_OBJECT
public:
  TMessageHandlerForm(QWidget* owner, TMessageHook hook);
  ~TMessageHandlerForm() override;

  // Delivers a message as a synchronous send to the window does: on the
  // user-interface thread, returning its result.
  LRESULT perform(UINT msg, WPARAM wParam, LPARAM lParam);

  TMessageHook fnMessageHook;

private:
  void windowProc(TMessage& message);
};

OLX_EXPORT TMessageHandlerForm* _MessageHandlerForm;
