// Simple MAPI's send call, stood in for by the desktop's "xdg-email": the
// message records keep the shape the system fills (8-bit text), and the send
// call turns them into one xdg-email run with an argument vector through the
// process seam, never through a shell. The desktop's mail program then opens
// its compose window with the subject and the attachments; whether the
// attachments arrive is that program's affair (a bare "mailto:" client drops
// them). xdg-email takes no recipient name, and a recipient without an
// address (the system's blank "To" line) adds no argument.
#pragma once
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

constexpr uint32_t MAPI_ORIG = 0;
constexpr uint32_t MAPI_TO = 1;
constexpr uint32_t MAPI_CC = 2;
constexpr uint32_t MAPI_BCC = 3;

constexpr uint32_t MAPI_LOGON_UI = 0x00000001;
constexpr uint32_t MAPI_NEW_SESSION = 0x00000002;
constexpr uint32_t MAPI_DIALOG = 0x00000008;

constexpr uint32_t SUCCESS_SUCCESS = 0;
constexpr uint32_t MAPI_E_FAILURE = 2;

struct MapiRecipDesc {
  uint32_t ulReserved = 0;
  uint32_t ulRecipClass = MAPI_ORIG;
  QByteArray lpszName;
  QByteArray lpszAddress;
  QByteArray lpEntryID; // its size is the entry id's size
};

struct MapiFileDesc {
  uint32_t ulReserved = 0;
  uint32_t flFlags = 0;
  uint32_t nPosition = 0;
  QByteArray lpszPathName;
  QByteArray lpszFileName;
  bool hasFileType = false;
};

struct MapiMessage {
  uint32_t ulReserved = 0;
  QByteArray lpszSubject;
  QByteArray lpszNoteText;
  QByteArray lpszMessageType;
  QByteArray lpszDateReceived;
  QByteArray lpszConversationID;
  uint32_t flFlags = 0;
  MapiRecipDesc originator;
  std::vector<MapiRecipDesc> recips;
  std::vector<MapiFileDesc> files;
};

namespace ol::mapi {
// The xdg-email arguments for a message: "--subject" and "--body" when
// given, "--cc"/"--bcc" for such recipients with an address, one "--attach"
// per file (its full path), and the "To" addresses last.
QStringList xdgEmailArguments(const MapiMessage& message);
} // namespace ol::mapi

// The mail program's answer to a message: SUCCESS_SUCCESS, or
// MAPI_E_FAILURE when no mail program took it.
using MapiAnswer = std::function<void(uint32_t result)>;

// Starts xdg-email for the message and returns at once: MAPI_E_FAILURE when
// it could not start, SUCCESS_SUCCESS otherwise. Simple MAPI answers when
// the compose window is done with; xdg-email tells only by how it ends, which
// may take many seconds on a busy desktop and lasts as long as a mail program
// it started itself. So the answer comes through `answered`, on the
// user-interface thread, once xdg-email has ended, however late; the caller's
// windows are not held meanwhile. The session, parent window and flags are
// accepted as Simple MAPI takes them; the compose window always shows (the
// dialog flag's meaning).
uint32_t MAPISendMail(uintptr_t session, uintptr_t uiParam, const MapiMessage& message, uint32_t flags,
                      uint32_t reserved, MapiAnswer answered = {});
