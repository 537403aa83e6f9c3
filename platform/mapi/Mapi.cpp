/*
 * Turns a mail message into one xdg-email run. The argument builder converts the 8-bit fields to
 * text; the send call hands the list to the process seam, returns whether the program started, and
 * passes the run's outcome to the callback later.
 */
#include "platform/mapi/Mapi.h"

#include "platform/shell/Process.h"

#include <QString>

namespace {
// The records carry the locale's 8-bit text (UTF-8 here).
QString text(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes); }
} // namespace

namespace ol::mapi {

QStringList xdgEmailArguments(const MapiMessage& message) {
  QStringList args;
  if (!message.lpszSubject.isEmpty()) args << QStringLiteral("--subject") << text(message.lpszSubject);
  if (!message.lpszNoteText.isEmpty()) args << QStringLiteral("--body") << text(message.lpszNoteText);
  for (const MapiRecipDesc& r : message.recips) {
    // Without this skip, --cc or --bcc would be followed by an empty argument.
    if (r.lpszAddress.isEmpty()) continue;
    if (r.ulRecipClass == MAPI_CC) args << QStringLiteral("--cc") << text(r.lpszAddress);
    if (r.ulRecipClass == MAPI_BCC) args << QStringLiteral("--bcc") << text(r.lpszAddress);
  }
  for (const MapiFileDesc& f : message.files) args << QStringLiteral("--attach") << text(f.lpszPathName);
  // A second pass puts the bare addresses after all options: To a and Cc b give --cc b a.
  for (const MapiRecipDesc& r : message.recips)
    if (r.ulRecipClass == MAPI_TO && !r.lpszAddress.isEmpty()) args << text(r.lpszAddress);
  return args;
}

} // namespace ol::mapi

uint32_t MAPISendMail(uintptr_t, uintptr_t, const MapiMessage& message, uint32_t, uint32_t, MapiAnswer answered) {
  ol::shell::ProcessRequest request;
  request.program = QStringLiteral("xdg-email");
  request.arguments = ol::mapi::xdgEmailArguments(message);
  request.hidden = true;
  if (answered)
    request.onEnd = [answered = std::move(answered)](const ol::shell::ProcessResult& result) {
      answered(ol::shell::endedWell(result) ? SUCCESS_SUCCESS : MAPI_E_FAILURE);
    };
  return ol::shell::startProcess(request).started ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}
