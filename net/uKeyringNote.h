// The note beside a remembered password that the desktop's keyring did not
// take (there is none, or the user refused it): the password then lasts
// until the program exits, and the user should know.
#pragma once
#include <QString>

class QWidget;
class TLabel;

// A hidden note of one line at (left, top), at most `width` wide.
TLabel* makeKeyringNote(QWidget* parent, const QString& name, int left, int top, int width);
// Shows the note while a password is remembered (`remembered`, and there is
// one) that lasts for this run only: the keyring refused it, or refuses
// everything.
void updateKeyringNote(TLabel* note, const QString& key, bool remembered);
