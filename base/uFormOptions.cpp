#include "base/uFormOptions.h"

#include "base/uAssert.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellFolders.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/x11/WindowSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------- host mode

namespace {

THostMode gHostMode = hmStandalone;
QString gSettingsFile;
HINSTANCE gModuleInstance = nullptr;

// Any object of this library names its module.
const char kModuleAnchor = 0;
const bool gModuleRegistered = [] {
  setModuleInstance(ol::win::moduleOfAddress(&kModuleAnchor));
  return true;
}();

} // namespace

void setModuleInstance(HINSTANCE instance) { gModuleInstance = instance; }
HINSTANCE getModuleInstance() { return gModuleInstance; }

QString getModuleFolder() {
  const QString file = GetModuleFileName(getModuleInstance());
  const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
  return slash > 0 ? file.left(slash) + QLatin1Char('/') : QString();
}

THostMode getHostMode() { return gHostMode; }
bool isStandalone() { return gHostMode == hmStandalone; }
bool isHostFirefox() { return gHostMode == hmFirefox; }
bool isHostIE() { return gHostMode == hmIE; }
bool isHostThunderbird() { return gHostMode == hmThunderbird; }
QString getSettingsFileName() { return gSettingsFile; }

void selectSettingsFile(THostMode mode) {
  (void)gModuleRegistered;
  gHostMode = mode;
  switch (mode) {
  case hmStandalone:
  case hmIE: {
    const QString name = mode == hmStandalone ? QStringLiteral("ol_settings.ini") : QStringLiteral("vk_ie_settings.ini");
    const QString candidate = getModuleFolder() + name;
    // Opening for appending creates a missing file and never truncates one.
    const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      gSettingsFile = candidate;
      return;
    }
    const QString folder =
        getProductFolder(CSIDL_APPDATA, mode == hmStandalone ? QStringLiteral("Ordelune") : QStringLiteral("Vornikap"));
    const QString made = createFolderPath(folder);
    gSettingsFile = (made.isEmpty() ? folder : made) + name;
    return;
  }
  case hmFirefox:
  case hmThunderbird: {
    // The add-on lies in the profile's "extensions" folder; the settings file
    // goes into the profile. The folder is found in any letter case but kept
    // in its own: an upper-cased path names no folder on this file system.
    QString folder = getModuleFolder();
    const qsizetype at = folder.indexOf(QLatin1String("EXTENSIONS"), 0, Qt::CaseInsensitive);
    if (at >= 0) folder = folder.left(at);
    gSettingsFile = folder + (mode == hmFirefox ? QStringLiteral("vk_fx_settings.ini") : QStringLiteral("vk_tb_settings.ini"));
    return;
  }
  default: gSettingsFile = getModuleFolder() + QStringLiteral("def_settings.ini"); return;
  }
}

QString getProductFolder(int folderId, const QString& productName) {
  QString folder;
  if (SHGetSpecialFolderPath(folderId | CSIDL_FLAG_CREATE, folder, true)) {
    if (productName.isEmpty()) return folder;
    QString product = productName;
    product.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder + QLatin1Char('/') + product + QLatin1Char('/');
  }
  return ol::shell::executableFolder() + QStringLiteral("tmp/");
}

QString createFolderPath(const QString& path) {
  QString result = path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ? QStringLiteral("/") : QString();
  QString normal = path;
  normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
  for (const QString& piece : normal.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (piece.trimmed().isEmpty()) continue;
    result += piece + QLatin1Char('/');
    ::mkdir(QFile::encodeName(result).constData(), 0777); // an existing folder is no error here
  }
  return !result.isEmpty() && QFileInfo(result).isDir() ? result : QString();
}

// ---------------------------------------------------------------- TCachedMemIniFile

namespace {

// Paths whose last write failed and whose error box has been shown.
std::set<QString>& failedPaths() {
  static std::set<QString> paths;
  return paths;
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return ::fsync(fd) == 0;
}

// Writes the bytes beside the target and renames them over it, so that a
// crash never leaves a cut-off file; the file is readable by its owner only.
// Where no file can be made beside it (a folder that takes no new file, a
// name with no room for a longer one) but the file itself can be written,
// as the probe that chose it found, it is written in place.
bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
  if (path.isEmpty()) return false;
  const QByteArray target = QFile::encodeName(path);
  QByteArray temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    const int direct = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (direct < 0) return false;
    const bool ok = writeAll(direct, bytes);
    return ::close(direct) == 0 && ok;
  }
  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes);
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.constData(), target.constData()) != 0) ok = false;
  if (!ok) ::unlink(temp.constData());
  return ok;
}

// Paths of files refused for their size whose error box has been shown.
std::set<QString>& refusedPaths() {
  static std::set<QString> paths;
  return paths;
}

constexpr QChar kEscape(0x1B);

} // namespace

TCachedMemIniFile::TCachedMemIniFile(const QString& fileName) : TMemIniFile(fileName), strTargetFile(fileName) {
  if (!LoadRefused()) {
    // A file read and left unchanged is not written back: its own layout
    // (blanks, comments, line ends) may differ from ours, and a file the user
    // only imported is the user's.
    if (QFileInfo::exists(strTargetFile)) {
      pLastWritten = std::make_unique<TStringList>();
      GetStrings(*pLastWritten);
    }
    return;
  }
  // A file too large to be a settings file was not read: writing the
  // defaults over it would lose whatever it holds, so it is left alone.
  if (refusedPaths().insert(strTargetFile).second)
    MessageBox(nullptr,
               QStringLiteral("The settings file %1 is larger than %2 MB and was not read.\nThe program runs on its "
                              "default settings and leaves the file as it is.")
                   .arg(strTargetFile)
                   .arg(kMaxTextFileSize >> 20),
               QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
}

TCachedMemIniFile::~TCachedMemIniFile() = default;

namespace {
bool isEndBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
} // namespace

// The line format drops blanks and tabs at a line's ends and splits at line
// breaks: those are escaped, as is the escape character itself; a value
// without them is stored as it stands.
QString TCachedMemIniFile::encodeValue(const QString& value) const {
  qsizetype lead = 0, tail = value.size();
  while (lead < tail && isEndBlank(value[lead]))
    ++lead;
  while (tail > lead && isEndBlank(value[tail - 1]))
    --tail;
  bool needs = lead > 0 || tail < value.size();
  for (QChar c : value)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == kEscape) needs = true;
  if (!needs) return value;
  QString out;
  out.reserve(value.size() + 8);
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    const bool atEnd = i < lead || i >= tail;
    if (c == QLatin1Char('\r')) {
      out += kEscape;
      out += QLatin1Char('r');
    } else if (c == QLatin1Char('\n')) {
      out += kEscape;
      out += QLatin1Char('n');
    } else if (c == kEscape) {
      out += kEscape;
      out += kEscape;
    } else if (atEnd && c == QLatin1Char(' ')) {
      out += kEscape;
      out += QLatin1Char('s');
    } else if (atEnd && c == QLatin1Char('\t')) {
      out += kEscape;
      out += QLatin1Char('t');
    } else {
      out += c;
    }
  }
  return out;
}

QString TCachedMemIniFile::decodeValue(const QString& stored) const {
  if (!stored.contains(kEscape)) return stored;
  QString out;
  out.reserve(stored.size());
  for (qsizetype i = 0; i < stored.size(); ++i) {
    const QChar c = stored[i];
    if (c != kEscape || i + 1 >= stored.size()) {
      out += c;
      continue;
    }
    const QChar next = stored[i + 1];
    if (next == QLatin1Char('r')) out += QLatin1Char('\r');
    else if (next == QLatin1Char('n')) out += QLatin1Char('\n');
    else if (next == QLatin1Char('s'))
      out += QLatin1Char(' ');
    else if (next == QLatin1Char('t'))
      out += QLatin1Char('\t');
    else if (next == kEscape) out += kEscape;
    else {
      out += c; // not one of ours: keep both characters
      continue;
    }
    ++i;
  }
  return out;
}

void TCachedMemIniFile::UpdateFile() {
  if (LoadRefused()) return;
  auto rendered = std::make_unique<TStringList>();
  GetStrings(*rendered);
  if (pLastWritten && pLastWritten->Text() == rendered->Text()) return;
  if (writeFileAtomically(strTargetFile, rendered->toBytes())) {
    // Only a written text counts as written: after a failure the next flush
    // tries again even when nothing has changed since.
    pLastWritten = std::move(rendered);
    failedPaths().erase(strTargetFile);
    return;
  }
  if (failedPaths().insert(strTargetFile).second)
    MessageBox(nullptr,
               QStringLiteral("Couldn't create settings file: %1\nPlease check your permissions.").arg(strTargetFile),
               QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
}

// ---------------------------------------------------------------- TIniFileHolder

namespace {

struct IniEntry {
  int nReferences = 0;
  std::unique_ptr<TCachedMemIniFile> pIni;
};

// mIniFiles: one entry per settings file path (compared exactly).
std::map<QString, IniEntry>& iniFiles() {
  static std::map<QString, IniEntry> mIniFiles;
  return mIniFiles;
}

TCachedMemIniFile* acquireIni(const QString& fileName) {
  auto& files = iniFiles();
  auto it = files.find(fileName);
  if (it == files.end()) it = files.emplace(fileName, IniEntry{0, std::make_unique<TCachedMemIniFile>(fileName)}).first;
  ++it->second.nReferences;
  return it->second.pIni.get();
}

void releaseIni(const QString& fileName) {
  auto& files = iniFiles();
  const auto it = files.find(fileName);
  if (it == files.end()) return;
  // The last holder deletes the copy without flushing it: holders that
  // write flush before they release.
  if (--it->second.nReferences <= 0) files.erase(it);
}

void flushQuietly(TCachedMemIniFile* ini) {
  try {
    ini->UpdateFile();
  } catch (...) {
  }
}

} // namespace

TIniFileHolder::TIniFileHolder(const QString& fileName) : strFileName(fileName), pIniFile(acquireIni(fileName)) {}

TIniFileHolder::~TIniFileHolder() { releaseIni(strFileName); }

// ---------------------------------------------------------------- TRegistryBased

TRegistryBased::TRegistryBased(const QString& section) : TIniFileHolder(getSettingsFileName()), strSection(section) {}

TRegistryBased::~TRegistryBased() { flushQuietly(pIniFile); }

int TRegistryBased::readInteger(const QString& key, int def) {
  try {
    return pIniFile->ReadInteger(strSection, key, def);
  } catch (...) {
    return def;
  }
}

void TRegistryBased::writeInteger(const QString& key, int value) {
  try {
    pIniFile->WriteInteger(strSection, key, value);
  } catch (...) {
  }
}

QString TRegistryBased::readString(const QString& key, const QString& def) {
  try {
    return pIniFile->ReadString(strSection, key, def);
  } catch (...) {
    return def;
  }
}

void TRegistryBased::writeString(const QString& key, const QString& value) {
  try {
    pIniFile->WriteString(strSection, key, value);
  } catch (...) {
  }
}

bool TRegistryBased::sectionExists() {
  try {
    return pIniFile->SectionExists(strSection);
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------- TWindowExtentsHolder

namespace {
QString className(QWidget* w) { return w ? QString::fromLatin1(w->metaObject()->className()) : QString(); }

// The desktop windows are placed on: the window system's, else the one the
// toolkit knows; empty when there is neither.
QRect virtualDesktop() {
  const TSize size = ol::x11::windowSystem().screenSize();
  if (size.cx > 0 && size.cy > 0) return QRect(0, 0, size.cx, size.cy);
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect();
}

// A stored placement comes from a file: a window off the desktop or larger
// than it is not what the user saved, so it is moved and cut to fit.
TRect boundToVirtualDesktop(int left, int top, int width, int height) {
  const QRect desktop = virtualDesktop();
  if (desktop.isEmpty()) return Bounds(left, top, width, height);
  const int w = std::clamp(width, 1, desktop.width()), h = std::clamp(height, 1, desktop.height());
  const int l = static_cast<int>(std::clamp<long long>(left, desktop.left(), desktop.left() + (desktop.width() - w)));
  const int t = static_cast<int>(std::clamp<long long>(top, desktop.top(), desktop.top() + (desktop.height() - h)));
  return Bounds(l, t, w, h);
}
} // namespace

TWindowExtentsHolder::TWindowExtentsHolder(QWidget* form, const QString& key)
    : TRegistryBased(key + QLatin1Char('\\') + className(form)), pForm(form) {}

void TWindowExtentsHolder::save() {
  if (!pForm) return;
  if (auto* form = qobject_cast<TForm*>(pForm))
    writeInteger(QStringLiteral("isMaximized"), form->WindowState() == wsMaximized ? 1 : 0);
  TRect r;
  if (TControl* c = asControl(pForm)) r = c->BoundsRect();
  else r = Bounds(pForm->x(), pForm->y(), pForm->width(), pForm->height());
  writeInteger(QStringLiteral("Left"), r.Left);
  writeInteger(QStringLiteral("Top"), r.Top);
  writeInteger(QStringLiteral("Width"), r.Width());
  writeInteger(QStringLiteral("Height"), r.Height());
}

bool TWindowExtentsHolder::restore() {
  if (!pForm) return false;
  auto* form = qobject_cast<TForm*>(pForm);
  bool maximized = false;
  if (form) {
    maximized = readInteger(QStringLiteral("isMaximized"), 0) != 0;
    form->SetWindowState(maximized ? wsMaximized : wsNormal);
    form->SetPosition(poDesigned);
  }
  const int left = readInteger(QStringLiteral("Left"), -10000);
  if (left != -10000) {
    TControl* c = asControl(pForm);
    TRect r = c ? c->BoundsRect() : Bounds(pForm->x(), pForm->y(), pForm->width(), pForm->height());
    const int top = readInteger(QStringLiteral("Top"), 0);
    int width = r.Width(), height = r.Height();
    if (!maximized) {
      const int w = readInteger(QStringLiteral("Width"), -10000);
      const int h = readInteger(QStringLiteral("Height"), -10000);
      if (w != -10000) width = w;
      if (h != -10000) height = h;
    }
    const TRect bounded = boundToVirtualDesktop(left, top, width, height);
    if (c)
      c->SetBounds(bounded.Left, bounded.Top, bounded.Width(), bounded.Height());
    else
      pForm->setGeometry(bounded.Left, bounded.Top, bounded.Width(), bounded.Height());
    return true;
  }
  if (form) form->SetPosition(poScreenCenter);
  return false;
}

bool restoreFormPlacement(QWidget* form, const QString& key) {
  TWindowExtentsHolder holder(form, key);
  return holder.restore();
}

// ---------------------------------------------------------------- TRegistryOptions

namespace {

const QStringList& threeLetterPrefixes() {
  static const QStringList prefixes = {QStringLiteral("spn"), QStringLiteral("edt"), QStringLiteral("mem"),
                                       QStringLiteral("scb"), QStringLiteral("chk"), QStringLiteral("rad"),
                                       QStringLiteral("cmb"), QStringLiteral("clr"), QStringLiteral("hot")};
  return prefixes;
}

// The prefix that decides a name's encoding ("lv" only when no three-letter
// prefix matched), or an empty string.
QString settingsPrefix(const QString& name) {
  const QString three = name.left(3);
  if (threeLetterPrefixes().contains(three)) return three;
  if (name.startsWith(QLatin1String("lv"))) return QStringLiteral("lv");
  return {};
}

QString cellToHex(const QString& cell) {
  QString out;
  out.reserve(cell.size() * 4);
  for (QChar c : cell) out += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
  return out;
}

// Each group of up to four characters is "0x" + group read as a number:
// hexadecimal digits only (no sign, blank or second prefix), else code 0.
QString hexToCell(const QString& hex) {
  QString out;
  for (qsizetype i = 0; i < hex.size(); i += 4) {
    uint code = 0;
    for (QChar c : QStringView(hex).mid(i, 4)) {
      const int digit = c.isDigit() && c.unicode() < 0x80          ? c.unicode() - '0'
                        : c.unicode() >= 'a' && c.unicode() <= 'f' ? c.unicode() - 'a' + 10
                        : c.unicode() >= 'A' && c.unicode() <= 'F' ? c.unicode() - 'A' + 10
                                                                   : -1;
      if (digit < 0) {
        code = 0;
        break;
      }
      code = code * 16 + static_cast<uint>(digit);
    }
    out += QChar(static_cast<char16_t>(code));
  }
  return out;
}

// The control of a form that a stored key names: any control below the form
// whose name equals the key in any letter case, as the form's declared
// controls are found by name. Other windows parented to the form are not
// part of it.
QWidget* findNamedControl(QWidget* parent, const QString& name) {
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    if (QString::compare(w->objectName(), name, Qt::CaseInsensitive) == 0) return w;
    if (QWidget* found = findNamedControl(w, name)) return found;
  }
  return nullptr;
}

} // namespace

bool hasSettingsPrefix(const QString& name) { return !settingsPrefix(name).isEmpty(); }

QString listViewToText(TListView* listView) {
  QStringList items;
  for (int i = 0; i < listView->ItemCount(); ++i) {
    const TListItem* item = listView->Item(i);
    QString text = cellToHex(item->Caption());
    for (const QString& sub : item->SubItems()) text += QLatin1Char(',') + cellToHex(sub);
    items << text;
  }
  return items.join(QLatin1Char(';'));
}

void listViewFromText(TListView* listView, const QString& text) {
  listView->ClearItems();
  for (const QString& piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    TListItem* item = listView->AddItem();
    const QStringList cells = piece.split(QLatin1Char(','));
    item->SetCaption(hexToCell(cells[0]));
    QStringList subItems;
    for (int j = 1; j < cells.size() && j < listView->ColumnCount(); ++j) subItems << hexToCell(cells[j]);
    item->SetSubItems(subItems);
  }
  if (listView->ItemCount() > 0) listView->SetItemIndex(0);
}

TRegistryOptions::TRegistryOptions(QWidget* form, const QString& section, const QString& fileName)
    : TIniFileHolder(fileName.isEmpty() ? getSettingsFileName() : fileName), pForm(form), strSection(section) {
  collectControls(form);
}

TRegistryOptions::~TRegistryOptions() { flushQuietly(pIniFile); }

void TRegistryOptions::collectControls(QWidget* control) {
  if (!control || control->objectName().isEmpty()) return;
  if (hasSettingsPrefix(control->objectName())) vControls.emplace_back(control);
  for (QObject* child : control->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && !w->isWindow()) collectControls(w);
  }
}

std::vector<QWidget*> TRegistryOptions::controls() const {
  std::vector<QWidget*> out;
  for (const auto& c : vControls)
    if (c) out.push_back(c.data());
  return out;
}

QString TRegistryOptions::readString(const QString& key, const QString& def) {
  try {
    return pIniFile->ReadString(strSection, key, def);
  } catch (...) {
    return def;
  }
}

void TRegistryOptions::writeString(const QString& key, const QString& value) {
  try {
    pIniFile->WriteString(strSection, key, value);
  } catch (...) {
  }
}

void TRegistryOptions::saveControl(QWidget* control) {
  if (!control) return;
  const QString name = control->objectName();
  if (name.isEmpty()) return;
  const QString prefix = settingsPrefix(name);
  if (prefix.isEmpty()) return;
  // A control that is not of the kind its prefix names is not stored.
  QString text;
  bool known = true;
  if (prefix == QLatin1String("spn")) {
    if (auto* c = dynamic_cast<TUpDown*>(control)) text = QString::number(static_cast<int16_t>(c->Position()));
    else known = false;
  } else if (prefix == QLatin1String("edt")) {
    if (auto* c = dynamic_cast<TEdit*>(control)) text = c->Text();
    else known = false;
  } else if (prefix == QLatin1String("mem")) {
    if (auto* c = dynamic_cast<TMemo*>(control)) text = c->Text();
    else known = false;
  } else if (prefix == QLatin1String("scb")) {
    if (auto* c = dynamic_cast<TComboBox*>(control)) text = c->Text();
    else known = false;
  } else if (prefix == QLatin1String("chk")) {
    if (auto* c = dynamic_cast<TCheckBox*>(control)) text = c->Checked() ? QStringLiteral("1") : QStringLiteral("0");
    else known = false;
  } else if (prefix == QLatin1String("rad")) {
    if (auto* c = dynamic_cast<TRadioButton*>(control)) text = c->Checked() ? QStringLiteral("1") : QStringLiteral("0");
    else known = false;
  } else if (prefix == QLatin1String("cmb")) {
    if (auto* c = dynamic_cast<TComboBox*>(control)) text = QString::number(c->ItemIndex());
    else known = false;
  } else if (prefix == QLatin1String("clr")) {
    if (auto* c = dynamic_cast<TColorBox*>(control)) text = QString::number(c->Selected());
    else known = false;
  } else if (prefix == QLatin1String("hot")) {
    if (auto* c = dynamic_cast<THotKey*>(control)) text = QString::number(c->HotKey());
    else known = false;
  } else if (prefix == QLatin1String("lv")) {
    if (auto* c = dynamic_cast<TListView*>(control)) text = listViewToText(c);
    else known = false;
  }
  if (known) writeString(name, text);
}

void TRegistryOptions::save() {
  for (const auto& control : vControls) {
    if (!control) continue;
    if (std::find(vNotSaved.begin(), vNotSaved.end(), control.data()) != vNotSaved.end()) {
      try {
        pIniFile->DeleteKey(strSection, control->objectName());
      } catch (...) {
      }
    } else {
      saveControl(control);
    }
  }
  flushQuietly(pIniFile);
}

void TRegistryOptions::load() {
  if (!pForm) return;
  TStringList lines;
  try {
    pIniFile->ReadSectionValues(strSection, lines);
  } catch (...) {
    lines.Clear();
  }
  for (int i = 0; i < lines.Count(); ++i) {
    const QString key = lines.Names(i);
    const QString prefix = settingsPrefix(key);
    if (prefix.isEmpty()) continue;
    const QString value = readString(key, QString());
    const int number = StrToIntDef(value, 0);
    QWidget* control = findNamedControl(pForm, key);
    if (!control) continue;
    if (prefix == QLatin1String("spn")) {
      if (auto* c = dynamic_cast<TUpDown*>(control)) c->SetPosition(static_cast<int16_t>(number & 0xFFFF));
    } else if (prefix == QLatin1String("edt")) {
      if (auto* c = dynamic_cast<TEdit*>(control)) c->SetText(value);
    } else if (prefix == QLatin1String("mem")) {
      if (auto* c = dynamic_cast<TMemo*>(control)) c->SetText(value);
    } else if (prefix == QLatin1String("scb")) {
      if (auto* c = dynamic_cast<TComboBox*>(control)) c->SetText(value);
    } else if (prefix == QLatin1String("chk")) {
      if (auto* c = dynamic_cast<TCheckBox*>(control)) c->SetChecked(number != 0);
    } else if (prefix == QLatin1String("rad")) {
      if (auto* c = dynamic_cast<TRadioButton*>(control)) c->SetChecked(number != 0);
    } else if (prefix == QLatin1String("cmb")) {
      if (auto* c = dynamic_cast<TComboBox*>(control)) c->SetItemIndex(number);
    } else if (prefix == QLatin1String("clr")) {
      if (auto* c = dynamic_cast<TColorBox*>(control)) c->SetSelected(number);
    } else if (prefix == QLatin1String("hot")) {
      if (auto* c = dynamic_cast<THotKey*>(control)) c->SetHotKey(static_cast<TShortCut>(number & 0xFFFF));
    } else if (prefix == QLatin1String("lv")) {
      if (auto* c = dynamic_cast<TListView*>(control)) listViewFromText(c, value);
    }
  }
}

int TRegistryOptions::getControlValue(QWidget* pControl) {
  OL_ASSERT(pControl!=NULL, "uFormOptions");
  const QLatin1String kind(pControl->metaObject()->className());
  if (kind == QLatin1String("TUpDown")) return static_cast<int16_t>(static_cast<TUpDown*>(pControl)->Position());
  if (kind == QLatin1String("TCheckBox")) return static_cast<TCheckBox*>(pControl)->Checked() ? 1 : 0;
  if (kind == QLatin1String("TRadioButton")) return static_cast<TRadioButton*>(pControl)->Checked() ? 1 : 0;
  if (kind == QLatin1String("TComboBox")) return static_cast<TComboBox*>(pControl)->ItemIndex();
  if (kind == QLatin1String("TColorBox")) return static_cast<TColorBox*>(pControl)->Selected();
  if (kind == QLatin1String("THotKey")) return static_cast<THotKey*>(pControl)->HotKey() & 0xFFFF;
  return 0;
}

QString TRegistryOptions::getControlText(QWidget* pControl) {
  OL_ASSERT(pControl!=NULL, "uFormOptions");
  if (auto* edit = dynamic_cast<TCustomEdit*>(pControl)) return edit->Text();
  if (auto* combo = dynamic_cast<TComboBox*>(pControl)) return combo->Text();
  return {};
}

QWidget* TRegistryOptions::findControl(const QString& name, QWidget* parent) {
  if (!parent || parent->objectName().isEmpty()) return nullptr;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    if (w->objectName() == name) return w;
    if (QWidget* found = findControl(name, w)) return found;
  }
  return nullptr;
}

// ---------------------------------------------------------------- live options

namespace {
QPointer<QWidget> gLiveOptionsForm;
}

QWidget* liveOptionsForm() { return gLiveOptionsForm.data(); }
void setLiveOptionsForm(QWidget* form) { gLiveOptionsForm = form; }
