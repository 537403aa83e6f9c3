#include "platform/shell/ShellFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool SHGetSpecialFolderPath(int folderId, QString& path, bool create) {
  QString folder;
  switch (folderId & ~CSIDL_FLAG_CREATE) {
  case CSIDL_APPDATA: folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); break;
  case CSIDL_MYPICTURES: folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); break;
  default: return false;
  }
  if (folder.isEmpty()) return false;
  if (create || (folderId & CSIDL_FLAG_CREATE)) QDir().mkpath(folder);
  if (!QFileInfo(folder).isDir()) return false;
  path = QDir::cleanPath(folder);
  return true;
}
