/*
 * Builds a warning label that starts hidden, and later shows or hides it by what the secret store
 * says of one key.
 */
#include "net/uKeyringNote.h"

#include "platform/secret/SecretStore.h"
#include "platform/vcl/StdCtrls.h"

TLabel* makeKeyringNote(QWidget* parent, const QString& name, int left, int top, int width) {
  TLabel* note = makeLabel(parent, name, QStringLiteral("Not kept by the keyring: forgotten at exit"), left, top);
  // Auto-sizing goes off first so that the fixed width holds; the height stays the one makeLabel
  // gave.
  note->SetAutoSize(false);
  note->SetBounds(left, top, width, note->Height());
  note->setStyleSheet(QStringLiteral("color: #C00000"));
  note->SetHint(QStringLiteral("The desktop's keyring did not keep the password (there is none, or it was refused): "
                               "it is remembered until the program exits."));
  note->SetVisible(false);
  return note;
}

void updateKeyringNote(TLabel* note, const QString& key, bool remembered) {
  // Null is accepted and ignored.
  if (note) note->SetVisible(remembered && (ol::secret::keptForThisRunOnly(key) || ol::secret::keyringRefuses()));
}
