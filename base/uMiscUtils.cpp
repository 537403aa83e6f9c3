/*
 * Small services for the rest of the program: two synthesised sounds, folder picking and age-based
 * cleaning, starting and finding processes, global hot keys, version data, text clean-up and lists
 * for controls. The functions are mostly independent, and the only state kept between calls is the
 * table of sound files already written. Playing a sound runs from sample generator to WAV bytes to
 * a file on disk, which is then handed to the player. The log path, style list and maker site
 * depend on the settings file or host mode, so selectSettingsFile has to come before them.
 */
#include "base/uMiscUtils.h"

#include "base/uFormOptions.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellFolders.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/Sound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef OL_FILE_VERSION
#error "OL_FILE_VERSION comes from the build"
#endif

// ---------------------------------------------------------------- sounds

namespace {

// The core's two sounds are made here rather than shipped: a short click
// and a shutter-like pair of noise bursts, 16-bit mono PCM.
constexpr int kRate = 22050;

// A xorshift generator with a fixed seed, so a sound has the same samples in each run. The state
// must never be zero, because the shifts would keep it there; from a non-zero seed it cannot get
// there. Results lie above -1 and below 1.
struct Noise {
  uint32_t state = 0x2545F491u;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// 0.03 s at 22050 Hz is 661.5, cut to 661 samples. The 4 ms decay has brought the level down to
// about 0.0006 by the last one, so the sound ends without an audible step.
std::vector<double> makeClick() {
  std::vector<double> s(static_cast<size_t>(kRate * 0.03));
  Noise noise;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    s[i] = std::exp(-t / 0.004) * (0.6 * std::sin(2 * M_PI * 2400 * t) + 0.4 * noise.next());
  }
  return s;
}

std::vector<double> makeShutter() {
  std::vector<double> s(static_cast<size_t>(kRate * 0.32));
  Noise noise;
  // The filter state is carried from sample to sample: each step moves it 35% of the way to the
  // new noise value. Both bursts use the same filtered value.
  double low = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    low += 0.35 * (noise.next() - low); // a softer noise for the body of the sound
    double v = std::exp(-t / 0.012) * (0.7 * low + 0.5 * std::sin(2 * M_PI * 170 * t));
    // The second burst starts 0.11 s in, when the first has decayed to about 0.0001. Without the
    // test for a negative t2 its exponential would grow large before the start.
    const double t2 = t - 0.11;
    if (t2 >= 0) v += std::exp(-t2 / 0.025) * (0.8 * low + 0.3 * std::sin(2 * M_PI * 120 * t2));
    s[i] = v;
  }
  return s;
}

// Builds a 44-byte header followed by the samples, low byte first. The RIFF size leaves out its
// own first 8 bytes, hence 36 plus the data: 661 samples give 1322 data bytes, a RIFF size of 1358
// and a file of 1366 bytes.
QByteArray waveFile(const std::vector<double>& samples) {
  auto le16 = [](QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
  };
  auto le32 = [](QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
  QByteArray b;
  b += "RIFF";
  le32(b, 36 + dataSize);
  b += "WAVEfmt ";
  le32(b, 16);
  le16(b, 1); // PCM
  le16(b, 1); // mono
  le32(b, kRate);
  le32(b, kRate * 2);
  le16(b, 2);
  le16(b, 16);
  b += "data";
  le32(b, dataSize);
  // Samples are scaled so that the loudest lands at 70% of full range, about 22937, whatever level
  // the generator produced. That also keeps them within 16 bits. Pure silence has no peak and gets
  // scale 0 instead of a division by zero.
  double peak = 0;
  for (double v : samples) peak = std::max(peak, std::fabs(v));
  const double scale = peak > 0 ? 0.7 * 32767 / peak : 0;
  for (double v : samples) le16(b, static_cast<int>(std::lround(v * scale)));
  return b;
}

// The file of one of the core's sounds, written once per process into the
// user's private runtime folder.
QString soundFile(const QString& resource) {
  // Only successes are remembered. A failed write returns an empty path and is tried again at the
  // next play.
  static std::map<QString, QString> written;
  const auto it = written.find(resource);
  if (it != written.end()) return it->second;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  folder += QStringLiteral("/ordelune-sounds");
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString path = folder + QLatin1Char('/') + resource + QStringLiteral(".wav");
  const QByteArray bytes = waveFile(resource == QLatin1String("CLICK_SOUND") ? makeClick() : makeShutter());
  // Beside it first, then renamed: another process may be playing the file.
  const QString temp = path + QStringLiteral(".new");
  QFile f(temp);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return {};
  // Closing pushes out the buffered bytes; renaming earlier could put an incomplete file under the
  // final name.
  f.close();
  // The system call replaces an existing file in one step, whereas QFile::rename refuses when the
  // target exists, as it does after an earlier run.
  if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) return {};
  written[resource] = path;
  return path;
}

void playResource(const QString& resource) {
  const QString file = soundFile(resource);
  if (!file.isEmpty()) ol::sound::player().playFile(file);
}

} // namespace

void playClickSound() { playResource(QStringLiteral("CLICK_SOUND")); }
void playPhotoSound() { playResource(QStringLiteral("PHOTO_SOUND")); }

// ---------------------------------------------------------------- files and folders

qint64 getFileSize(const QString& path) {
  // A file that cannot be opened gives 0, the same as an empty one.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return f.size();
}

// A folderId of -1 asks the user; any other value looks up that special folder without a dialog.
// The path is cleared first, so a cancelled dialog leaves it empty, not at its old value.
bool browseForFolder(QString& path, QWidget* owner, int folderId) {
  path.clear();
  if (folderId == -1) {
    ol::ui::FileDialogRequest request;
    request.kind = ol::ui::FileDialogRequest::Folder;
    request.owner = owner;
    request.title = QStringLiteral("Specify Output Folder");
    const ol::ui::FileDialogResult result = ol::ui::showFileDialog(request);
    if (!result.accepted || result.files.isEmpty() || result.files.first().isEmpty()) return false;
    path = result.files.first();
    return true;
  }
  return SHGetSpecialFolderPath(folderId, path, false);
}

namespace {

// Works on descriptors relative to the folder being cleaned, so a name that
// is (or becomes) a symbolic link is never followed.
void cleanupDirectory(int dirFd, int days, time_t now) {
  // On success the stream owns dirFd and closedir releases it; on failure the descriptor is still
  // ours to close.
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return;
  }
  // Names are collected before anything is deleted, because removing entries during readdir can
  // make it skip or repeat others.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int fd = ::dirfd(dir);
  for (const std::string& name : names) {
    struct stat st{};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      // The call takes over sub and closes it. The age limit applies to files only, so a subfolder
      // goes whenever it ends up empty, however new it is.
      cleanupDirectory(sub, days, now);
      ::unlinkat(fd, name.c_str(), AT_REMOVEDIR); // fails, harmlessly, unless emptied
    } else if (S_ISREG(st.st_mode)) {
      // With days at 7, a file aged 7 days 23 hours counts as 7 and stays; at 8 full days it goes.
      // The absolute value means that files dated equally far in the future go too.
      const long long age = static_cast<long long>(now - st.st_mtime) / 86400; // toward zero
      if ((age < 0 ? -age : age) > days) ::unlinkat(fd, name.c_str(), 0);
    }
  }
  ::closedir(dir);
}

} // namespace

// Empties the folder but keeps the folder itself. One clock reading serves the whole walk, so the
// limit does not shift during a long clean-up.
void cleanupFolder(const QString& folder, int days) {
  if (folder.isEmpty()) return;
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  cleanupDirectory(fd, days, ::time(nullptr));
}

QString getDebugLogPath() {
  return getProductFolder(CSIDL_APPDATA, isStandalone() ? QStringLiteral("Ordelune") : QStringLiteral("Vornikap")) +
         QStringLiteral("debug.txt");
}

// ---------------------------------------------------------------- processes

int shellExecuteAndWait(const QString& verb, const QString& file, const QString& parameters, const QString& folder) {
  return shellExecuteAndWait(verb, file, ol::shell::splitWindowsCommandLine(parameters), folder);
}

int shellExecuteAndWait(const QString& verb, const QString& file, const QStringList& arguments, const QString& folder) {
  // Every verb the system uses ("open" or none) means: run the program.
  Q_UNUSED(verb);
  ol::shell::ProcessRequest request;
  request.program = file;
  request.arguments = arguments;
  request.workingDir = folder;
  request.hidden = true;
  request.wait = true;
  const ol::shell::ProcessResult result = ol::shell::startProcess(request);
  // Results follow ShellExecute's convention, where values above 32 mean success. The 42 only says
  // that the program started; its exit code is not passed on. Failures become the matching Windows
  // codes, such as 2 for a missing file and 5 for denied access.
  if (result.started) return 42;
  switch (result.error) {
  case ENOENT:
  case ENOTDIR: return 2;
  case EACCES:
  case EPERM: return 5;
  case ENOEXEC: return 11;
  default: return 31;
  }
}

int findStandaloneProcess() {
  QDir proc(QStringLiteral("/proc"));
  std::vector<int> pids;
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const int pid = entry.toInt(&ok);
    if (ok && pid > 0) pids.push_back(pid);
  }
  // The listing is in text order, with "1000" before "999". Sorting by number makes the lowest
  // matching process id the result.
  std::sort(pids.begin(), pids.end());
  for (int pid : pids) {
    char buf[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    // A process we may not look into is skipped.
    const ssize_t n = ::readlink(link.constData(), buf, sizeof(buf) - 1);
    if (n <= 0) continue;
    // readlink adds no terminating zero, so the length has to come from n.
    const QByteArray exe(buf, n);
    if (exe.mid(exe.lastIndexOf('/') + 1) == "ordlune") return pid;
  }
  return 0;
}

// ---------------------------------------------------------------- hot keys

bool registerGlobalHotKey(HWND window, int id, int shortcut) {
  // Shortcut 0 means no hot key: the old registration is dropped and false returned, so false does
  // not always mean a failure.
  if (shortcut == 0) {
    UnregisterHotKey(window, id);
    return false;
  }
  // The low byte is the key code and the modifier flags sit above it: scCtrl with 0x41 registers
  // MOD_CONTROL and key 0x41.
  unsigned modifiers = 0;
  if (shortcut & scCtrl) modifiers |= MOD_CONTROL;
  if (shortcut & scAlt) modifiers |= MOD_ALT;
  if (shortcut & scShift) modifiers |= MOD_SHIFT;
  return RegisterHotKey(window, id, modifiers, static_cast<unsigned>(shortcut & 0xFF));
}

// ---------------------------------------------------------------- versions

int getWindowsVersion() { return 6; }

bool isComCtlVersion6() { return true; }

namespace {
// Only its address is used, to find the module this code was loaded from.
const char kCoreAnchor = 0;
}

bool getFileVersionInfo(const QString& path, QString& version, QString& language) {
  // Only the core library carries version information on this platform.
  const QString core = GetModuleFileName(ol::win::moduleOfAddress(&kCoreAnchor));
  if (path.isEmpty() || core.isEmpty()) return false;
  const QFileInfo target(path);
  // Canonical paths make links and different spellings of one file compare equal. They are empty
  // for missing files, hence the separate existence test. On false, version and language are left
  // untouched.
  if (!target.exists() || target.canonicalFilePath() != QFileInfo(core).canonicalFilePath()) return false;
  version = QStringLiteral(OL_FILE_VERSION);
  language = QStringLiteral("English (United States)");
  return true;
}

// ---------------------------------------------------------------- text

QString trimControls(const QString& text) {
  qsizetype start = 0, end = text.size();
  // Strips code units 0 to 32, including control characters that trimmed() would keep; a no-break
  // space stays.
  while (start < end && text[start].unicode() <= 32)
    ++start;
  while (end > start && text[end - 1].unicode() <= 32)
    --end;
  return text.mid(start, end - start);
}

QString nameForBox(const QString& name) {
  // Up to 97 units (40 + 1 + 56) pass unchanged. A name of 98 loses its 2 middle units to the
  // ellipsis. The longer tail keeps the file extension visible.
  constexpr qsizetype kHead = 40, kTail = 56;
  if (name.size() <= kHead + 1 + kTail) return name;
  // Never cut inside a character.
  qsizetype head = kHead, tail = kTail;
  if (name[head - 1].isHighSurrogate()) --head;
  if (name[name.size() - tail].isLowSurrogate()) --tail;
  return name.left(head) + QChar(0x2026) + name.right(tail);
}

QString stripQuotes(const QString& text) {
  // Quotes are removed from each end independently, with no check for pairs; a text of quotes
  // alone becomes empty, and inner quotes stay.
  qsizetype start = 0, end = text.size();
  while (start < end && text[start] == QLatin1Char('"')) ++start;
  while (end > start && text[end - 1] == QLatin1Char('"')) --end;
  return text.mid(start, end - start);
}

QString applyProductName(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("Vornikap"), QStringLiteral("Ordelune"), Qt::CaseInsensitive);
  return out;
}

// A single pass, so the ampersands it writes are not escaped again. Apostrophes pass through, so
// attribute values need double quotes.
QString escapeXML(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
    case '"': out += QLatin1String("&quot;"); break;
    case '&': out += QLatin1String("&amp;"); break;
    case '<': out += QLatin1String("&lt;"); break;
    case '>': out += QLatin1String("&gt;"); break;
    default: out += c; break;
    }
  }
  return out;
}

// ---------------------------------------------------------------- lists

std::unique_ptr<TStringList> loadStyleNames() {
  auto names = std::make_unique<TStringList>();
  // The file on disk, not the shared copy: a style is listed once it is saved.
  const TMemIniFile file(getSettingsFileName());
  TStringList sections;
  file.ReadSections(sections);
  // The name is what follows the prefix and one backslash, so a section ending in "\Styles\Red" is
  // listed as "Red".
  const QString prefix = settingsRoot() + QStringLiteral("\\Styles");
  for (int i = 0; i < sections.Count(); ++i)
    if (sections[i].startsWith(prefix)) names->Add(sections[i].mid(prefix.size() + 1, 1000));
  // This reserved entry shares the styles' sections but is not a style to offer.
  const int last = names->IndexOf(QStringLiteral("!###last used style ###!"));
  if (last >= 0) names->Delete(last);
  return names;
}

void fillFontList(TComboBox* comboBox) {
  if (!comboBox) return;
  QStringList families = QFontDatabase::families(QFontDatabase::Latin);
  families += QFontDatabase::families(QFontDatabase::Symbol);
  // Joining the two lists breaks their order, so the whole is sorted again, ignoring case.
  std::stable_sort(families.begin(), families.end(),
                   [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  comboBox->SetItems(families);
}

// ---------------------------------------------------------------- mappings

int numberPlacementFromIndex(int index) { return index >= 0 && index <= 3 ? index + 1 : 3; }

// Unlike the mapping above there is no range check: an index of -1 gives 0.
int annotationPlacementFromIndex(int index) { return index + 1; }

void showOutOfResourcesError() {
  Application->MessageBox(
      QStringLiteral("Unable to create bitmap: out of resources.\nTry reducing image extents or get more of free RAM"),
      QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
}

QString makerSite() {
  // The default applies when no site is stored. Trailing slashes are cut so that a caller can
  // append a path beginning with one. Leaving the function flushes the settings file through the
  // destructor.
  TRegistryBased settings(settingsRoot() + QStringLiteral("\\Updates"));
  QString site =
      settings.readString(QStringLiteral("strMakerSite"), QStringLiteral("https://www.ordelune.net")).trimmed();
  while (site.endsWith(QLatin1Char('/')))
    site.chop(1);
  return site;
}
