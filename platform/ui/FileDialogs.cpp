#include "platform/ui/FileDialogs.h"

#include "platform/ui/FilePortal.h"
#include "platform/ui/Transients.h"
#include "platform/win32/Registry.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <algorithm>

namespace ol::ui {
namespace {

std::function<QString()> gFallbackFolder;

// Per user, beside the other settings of the system's own.
const QString kLastFoldersKey = QStringLiteral("Software\\Common Dialogs\\Last Folders");

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// The folder the request names: that of its file name when it has a path,
// else its own folder; empty when neither exists.
QString namedFolder(const FileDialogRequest& r) {
  const QFileInfo named(r.fileName);
  if (!r.fileName.isEmpty() && named.isAbsolute() && named.dir().exists()) return named.absolutePath();
  if (isFolder(r.initialDir)) return QFileInfo(r.initialDir).absoluteFilePath();
  return {};
}

QString lastFolderOf(const QString& kind) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(kLastFoldersKey)) return {};
  return registry.ReadString(kind);
}

void rememberFolder(const QString& kind, const QString& folder) {
  try {
    TRegistry registry;
    if (registry.OpenKey(kLastFoldersKey, true)) registry.WriteString(kind, folder);
  } catch (const ERegistryException&) {
    // A memory that cannot be written only costs the next dialog its folder.
  }
}

// Where a dialog opens when the request names no folder.
QString unnamedStartFolder(const FileDialogRequest& r) {
  const QString last = lastFolderOf(dialogKind(r));
  if (isFolder(last)) return last;
  const QString fallback = gFallbackFolder ? gFallbackFolder() : QString();
  if (isFolder(fallback)) return QFileInfo(fallback).absoluteFilePath();
  return QDir::homePath();
}

// Tells what a file is from its name alone. Qt's own provider sniffs the
// contents of a file whose name does not say, and reading a FIFO or a file
// such as /proc/kmsg never ends. Folders and special files are told from
// their kind, which takes no read.
class TNameOnlyIconProvider final : public QFileIconProvider {
public:
  QIcon icon(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::icon(info);
    const QMimeType type = database.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    QIcon themed = QIcon::fromTheme(type.iconName());
    if (themed.isNull()) themed = QIcon::fromTheme(type.genericIconName());
    return themed.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File) : themed;
  }
  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType type = database.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return type.comment().isEmpty() ? type.name() : type.comment();
  }

private:
  QMimeDatabase database;
};

TNameOnlyIconProvider& nameOnlyIcons() {
  static TNameOnlyIconProvider provider;
  return provider;
}

// Once the dialog shows its file list, the size, type and date columns
// take the width of what they show and the name column the rest.
class TColumnFitter final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    if (!view) return false;
    QHeaderView* header = view->header();
    // The places beside the list show their names whole.
    if (auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
        splitter && splitter->count() == 2) {
      const int places = std::max(splitter->sizes().value(0), 150);
      splitter->setSizes({places, std::max(1, splitter->width() - places)});
    }
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    return false;
  }
};

// Wide enough for a long name beside the size, the type and the date.
QSize roomyDialogSize(const QFileDialog& dialog) {
  const QFontMetrics fm(dialog.font());
  const int columns = fm.horizontalAdvance(QStringLiteral("a-rather-long-file-name-of-a-capture.png")) +
                      fm.horizontalAdvance(QStringLiteral("1023.9 KiB")) +
                      fm.horizontalAdvance(QStringLiteral("OpenDocument text document")) +
                      fm.horizontalAdvance(QStringLiteral("31/12/2024 23:59")) + 4 * 16;
  QSize size(columns + 200, 34 * fm.height());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableSize() * 9 / 10);
  return size.expandedTo(dialog.sizeHint());
}

// Qt's dialog, which takes a name typed with double quotes for a list of
// names ("a" "b") and would save under one of them: such a name is refused
// where it was typed, and the dialog stays open for another.
class TQtFileDialog final : public QFileDialog {
public:
  using QFileDialog::QFileDialog;

protected:
  void accept() override {
    if (acceptMode() == AcceptSave) {
      const auto* typed = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (typed && typed->text().contains(QLatin1Char('"'))) {
        seam().messageBox(this,
                          QStringLiteral("The name \"%1\" cannot be used: a file name cannot hold a double quote "
                                         "(\"). Please type the name without it.")
                              .arg(typed->text()),
                          windowTitle(), MB_OK | MB_ICONWARNING);
        return;
      }
    }
    QFileDialog::accept();
  }
};

} // namespace

void setFallbackDialogFolder(std::function<QString()> folder) { gFallbackFolder = std::move(folder); }

QString dialogKind(const FileDialogRequest& r) {
  if (r.kind == FileDialogRequest::Folder) return QStringLiteral("folder");
  if (!r.defaultExt.isEmpty()) return r.defaultExt.toLower();
  // The filter's entries alternate names and patterns: "PNG|*.png;*.apng|All|*.*".
  const QStringList parts = r.filter.split(QLatin1Char('|'));
  const int entry = r.filterIndex >= 1 && 2 * r.filterIndex <= parts.size() ? r.filterIndex : 1;
  const QString pattern = parts.value(2 * entry - 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
  const qsizetype dot = pattern.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot >= 0 ? pattern.mid(dot + 1) : pattern;
  return extension.isEmpty() ? QStringLiteral("*") : extension.toLower();
}

QString startFolderOf(const FileDialogRequest& r) {
  const QString named = namedFolder(r);
  return named.isEmpty() ? unnamedStartFolder(r) : named;
}

FileDialogResult showFileDialog(FileDialogRequest request) {
  // The seam is told the folder the dialog opens in; a folder the program
  // named stays as it was written.
  const QString start = startFolderOf(request);
  if (request.initialDir.isEmpty() || QDir(request.initialDir).absolutePath() != start) request.initialDir = start;
  const FileDialogResult result = seam().fileDialog(request);
  if (!result.accepted || result.files.isEmpty() || result.files.first().isEmpty()) return result;
  const QFileInfo picked(result.files.first());
  const QString folder = request.kind == FileDialogRequest::Folder ? picked.absoluteFilePath() : picked.absolutePath();
  // The kind it was asked as, and the one the user chose from its filter.
  FileDialogRequest chosen = request;
  chosen.filterIndex = result.filterIndex;
  rememberFolder(dialogKind(request), folder);
  if (dialogKind(chosen) != dialogKind(request)) rememberFolder(dialogKind(chosen), folder);
  return result;
}

void prepareQtFileDialog(QFileDialog& dialog, const FileDialogRequest& r) {
  dialog.setWindowTitle(r.title);
  switch (r.kind) {
  case FileDialogRequest::Open:
    dialog.setFileMode(QFileDialog::ExistingFile);
    break;
  case FileDialogRequest::OpenMultiple:
    dialog.setFileMode(QFileDialog::ExistingFiles);
    break;
  case FileDialogRequest::Save:
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    break;
  case FileDialogRequest::Folder:
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    break;
  }
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
  dialog.setIconProvider(&nameOnlyIcons());
  dialog.setViewMode(QFileDialog::Detail);
  const QStringList filters = vclFilterToQt(r.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  if (!filters.isEmpty() && r.kind != FileDialogRequest::Folder) {
    dialog.setNameFilters(filters);
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dialog.selectNameFilter(filters[r.filterIndex - 1]);
  }
  if (r.kind == FileDialogRequest::Save) {
    // A name typed without an extension gets the one it will be saved with
    // before the dialog looks for a file of that name: the file it asks
    // about replacing is the file written.
    if (!r.defaultExt.isEmpty()) {
      dialog.setDefaultSuffix(r.defaultExt);
    } else {
      auto suffixOf = [](const QString& filter) {
        static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
        return pattern.match(filter).captured(1);
      };
      dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
      QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                       [&dialog, suffixOf](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    }
  }
  dialog.setDirectory(startFolderOf(r));
  if (!r.fileName.isEmpty() && r.kind != FileDialogRequest::Folder) dialog.selectFile(QFileInfo(r.fileName).fileName());
  dialog.resize(roomyDialogSize(dialog));
  dialog.installEventFilter(new TColumnFitter(&dialog));
}

FileDialogResult runQtFileDialog(const FileDialogRequest& r) {
  FileDialogResult result;
  result.filterIndex = r.filterIndex;
  TQtFileDialog dialog(r.owner ? r.owner->window() : ownerWindowFor(nullptr));
  prepareQtFileDialog(dialog, r);
  if (dialog.exec() != QDialog::Accepted) return result;
  result.files = dialog.selectedFiles();
  if (r.kind == FileDialogRequest::Open && result.files.size() > 1) result.files = result.files.mid(0, 1);
  const int chosen = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) result.filterIndex = chosen + 1;
  result.accepted = !result.files.isEmpty();
  return result;
}

FileDialogResult runFileDialog(const FileDialogRequest& r) {
  std::optional<FileDialogResult> chosen = desktopFilePortal().run(r);
  FileDialogResult result = chosen ? *chosen : runQtFileDialog(r);
  if (r.kind == FileDialogRequest::Save && !r.defaultExt.isEmpty())
    for (QString& f : result.files)
      if (QFileInfo(f).suffix().isEmpty()) f += QLatin1Char('.') + r.defaultExt;
  return result;
}

} // namespace ol::ui
