// Zip archives of (name, content) entries, deflated, as the updater's
// packages are made: for the tests and the fuzzing seeds.
#pragma once
#include <QByteArray>
#include <QFile>
#include <utility>
#include <vector>
#include <zip.h>

namespace ol::test {

inline bool writeZip(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
  zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& [name, content] : entries) {
    zip_fileinfo info{};
    ok = ok &&
         zipOpenNewFileInZip(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK &&
         zipWriteInFileInZip(zip, content.constData(), static_cast<unsigned>(content.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace ol::test
