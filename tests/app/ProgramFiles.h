// Files of the program's own kinds, built for a test: an annotated PNG
// written by the program's chunk writer, and a project file of given
// streams.
#pragma once
#include "annotation/uPNGChunk.h"
#include "annotation/uShapes.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace ol::test {

// A w x h picture with these annotations (shapes only).
inline QByteArray annotatedPng(int w, int h, const std::vector<TRect>& shapes) {
  std::vector<std::unique_ptr<TQKShape>> owned;
  std::vector<TQKShape*> list;
  for (const TRect& r : shapes) {
    TAnnotationSettings s;
    s.bVisible = true;
    s.shape.bVisible = true;
    s.shape.rect = r;
    s.shape.color = clRed;
    owned.push_back(std::make_unique<TQKShape>(nullptr));
    owned.back()->importSettings(s);
    list.push_back(owned.back().get());
  }
  QImage picture(w, h, QImage::Format_RGB32);
  picture.fill(qRgb(30, 90, 150));
  TPngImage png;
  png.AssignImage(picture);
  QImage zero(w, h, QImage::Format_RGB32);
  zero.fill(0xFF000000u);
  TBitmap difference;
  difference.AssignImage(zero);
  addAnnotationChunks(png, TRect(0, 0, w, h), list, difference);
  TMemoryStream file;
  png.SaveToStream(file);
  return file.data();
}

// A compound file of these streams, by name.
inline bool writeProject(const QString& path, const std::vector<std::pair<QString, QByteArray>>& streams) {
  std::unique_ptr<IStorage> storage;
  if (FAILED(StgCreateDocfile(path, 0x1011, 0, storage))) return false;
  for (const auto& [name, bytes] : streams) {
    std::unique_ptr<IStream> stream;
    if (FAILED(storage->CreateStream(name, 0x1011, 0, 0, stream))) return false;
    if (FAILED(stream->Write(bytes.constData(), static_cast<ULONG>(bytes.size()), nullptr))) return false;
  }
  return SUCCEEDED(storage->Commit(STGC_DEFAULT));
}

} // namespace ol::test
