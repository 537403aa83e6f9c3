#include "app/uMessageHandler.h"

#include <QMetaObject>
#include <QThread>

extern "C" {
__attribute__((visibility("default"))) TMessageHandlerForm* _MessageHandlerForm = nullptr;
}

TMessageHandlerForm::TMessageHandlerForm(QWidget* owner, TMessageHook hook)
    : TForm(owner), fnMessageHook(std::move(hook)) {
  setObjectName(QStringLiteral("MessageHandlerForm"));
  SetCaption(QStringLiteral("MessageHandlerForm"));
}

TMessageHandlerForm::~TMessageHandlerForm() = default;

LRESULT TMessageHandlerForm::perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage message;
  message.Msg = msg;
  message.WParam = wParam;
  message.LParam = lParam;
  if (QThread::currentThread() == thread()) {
    windowProc(message);
  } else {
    // A worker's send waits until the window's own thread has handled it;
    // a window that goes away first answers 0.
    QMetaObject::invokeMethod(
        this, [this, &message] { windowProc(message); }, Qt::BlockingQueuedConnection);
  }
  return message.Result;
}

void TMessageHandlerForm::windowProc(TMessage& message) {
  if (fnMessageHook && fnMessageHook(message)) return;
  // The form itself handles none of these messages.
  message.Result = 0;
}
