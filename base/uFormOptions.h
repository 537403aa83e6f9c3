// The settings store: which settings file the host mode uses, one shared
// in-memory copy of each file however many holders use it, a flush that
// writes only changed text, typed values of one section, the persistence of
// a dialog's controls by name prefix, and window placement.
//
// Everything here runs on the user-interface thread.
#pragma once
#include "platform/vcl/Classes.h"
#include "platform/win32/Module.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QWidget;
class TListView;

// ---------------------------------------------------------------- host mode

using THostMode = uint8_t;
constexpr THostMode hmStandalone = 0;
constexpr THostMode hmFirefox = 1;
constexpr THostMode hmIE = 2;
constexpr THostMode hmThunderbird = 3;

// The root of every settings section.
inline QString settingsRoot() { return QStringLiteral("\\Software\\Ordelune for Firefox"); }

// Stores the host mode and chooses the settings file of that mode. Holders
// made afterwards use the new file.
void selectSettingsFile(THostMode mode);
THostMode getHostMode();
bool isStandalone();
bool isHostFirefox();
bool isHostIE();
bool isHostThunderbird();
QString getSettingsFileName();

// The core library's own module (set when the library loads).
void setModuleInstance(HINSTANCE instance);
HINSTANCE getModuleInstance();
// The folder of the core library's file, with a trailing "/".
QString getModuleFolder();

// The per-user folder of a product: the special folder (created when
// missing) + "/" + productName + "/", or the bare folder for an empty name;
// when the folder cannot be had, the program's folder + "tmp/" (not made).
QString getProductFolder(int folderId, const QString& productName);
// Makes every missing folder of `path`; the path rebuilt with a trailing "/"
// when the folder then exists, else an empty string.
QString createFolderPath(const QString& path);

// ---------------------------------------------------------------- ini files

// The one in-memory copy of a settings file. UpdateFile writes the file only
// when its text differs from what this object last read or wrote; a failed write is
// tried again at the next flush, and its error box is shown once per path
// until a write to it succeeds. The file is replaced atomically and created
// readable by its owner only. Values holding a line break, the escape
// character (U+001B) or blanks or tabs at their ends are stored with those
// escaped (ESC r, ESC n, ESC ESC, ESC s, ESC t); every other value is stored
// as it is. A file larger than kMaxTextFileSize is neither read nor ever
// written; an error box says so once per path.
class TCachedMemIniFile : public TMemIniFile {
public:
  explicit TCachedMemIniFile(const QString& fileName);
  ~TCachedMemIniFile() override;
  void UpdateFile() override;

  const QString strTargetFile;

protected:
  QString encodeValue(const QString& value) const override;
  QString decodeValue(const QString& stored) const override;

private:
  std::unique_ptr<TStringList> pLastWritten;
};

// Holds the shared ini object of one file for its lifetime.
class TIniFileHolder {
public:
  explicit TIniFileHolder(const QString& fileName);
  virtual ~TIniFileHolder();
  TIniFileHolder(const TIniFileHolder&) = delete;
  TIniFileHolder& operator=(const TIniFileHolder&) = delete;

  const QString strFileName;
  TCachedMemIniFile* const pIniFile; // shared, not owned
};

// Typed values of one section of the current settings file. Errors of the
// ini object are swallowed (a read returns its default). The destructor
// flushes the file.
class TRegistryBased : public TIniFileHolder {
public:
  explicit TRegistryBased(const QString& section);
  ~TRegistryBased() override;

  int readInteger(const QString& key, int def);
  void writeInteger(const QString& key, int value);
  QString readString(const QString& key, const QString& def);
  void writeString(const QString& key, const QString& value);
  bool sectionExists();
  const QString& section() const { return strSection; }

protected:
  QString strSection;
};

// A form's placement in section key + "\" + the form's class name of the
// current settings file: "isMaximized", "Left", "Top", "Width", "Height";
// a Left of -10000 counts as not stored.
class TWindowExtentsHolder : public TRegistryBased {
public:
  TWindowExtentsHolder(QWidget* form, const QString& key);
  void save();
  // Whether a stored position was applied (moved and cut to fit the virtual
  // desktop); without one a form is centred.
  bool restore();

private:
  QWidget* pForm;
};

bool restoreFormPlacement(QWidget* form, const QString& key);

// The settings controls of a form (or of any named container), stored in
// one section under their names. The name's prefix decides the encoding:
// "spn" up-down position, "edt" and "mem" text, "scb" combo-box text, "chk"
// and "rad" "1"/"0", "cmb" item index, "clr" colour, "hot" shortcut, "lv"
// hex-coded list-view rows. A store without a form serves single values.
class TRegistryOptions : public TIniFileHolder {
public:
  // An empty fileName means the current settings file.
  TRegistryOptions(QWidget* form, const QString& section, const QString& fileName = {});
  // Flushes the file; does not save the controls.
  ~TRegistryOptions() override;

  // Sets the form's controls from the keys stored in the section.
  void load();
  // Stores every tracked control (deleting the keys of those in vNotSaved)
  // and flushes the file.
  void save();
  void saveControl(QWidget* control);

  // The live settings API: a control's state as an integer (by exact class
  // name: TUpDown, TCheckBox, TRadioButton, TComboBox, TColorBox, THotKey;
  // 0 for any other) and the text of an edit box, memo or combo box.
  static int getControlValue(QWidget* pControl);
  static QString getControlText(QWidget* pControl);

  QString readString(const QString& key, const QString& def);
  void writeString(const QString& key, const QString& value);

  // The first control below parent (depth-first, in child order) with that
  // name; null when parent is absent or unnamed, or nothing matches.
  static QWidget* findControl(const QString& name, QWidget* parent);

  // Controls whose keys save() deletes instead of writing; the owner of the
  // store fills and clears it.
  std::vector<QWidget*> vNotSaved;
  // The tracked controls, in the order of the walk.
  std::vector<QWidget*> controls() const;
  const QString& section() const { return strSection; }

private:
  void collectControls(QWidget* control);

  QWidget* pForm;
  QString strSection;
  std::vector<QPointer<QWidget>> vControls;
};

// Whether a control name carries a settings prefix.
bool hasSettingsPrefix(const QString& name);
// The list-view text: each cell as "%04x" per UTF-16 unit, sub-items after
// ",", items separated by ";".
QString listViewToText(TListView* listView);
// Replaces the list view's items; sub-items beyond its columns are dropped.
void listViewFromText(TListView* listView, const QString& text);

// ---------------------------------------------------------------- live options

// The form whose named controls are the program's options (the options form
// once the program object has made it); null before. Code that needs an
// option control by name looks below it.
QWidget* liveOptionsForm();
void setLiveOptionsForm(QWidget* form);
