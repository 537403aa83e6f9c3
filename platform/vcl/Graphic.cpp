#include "platform/vcl/Graphic.h"

void TGraphic::LoadFromFile(const QString& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const QString& fileName) const {
  // Encode into memory first: a failed encode never leaves a cut-off file.
  TMemoryStream memory;
  SaveToStream(memory);
  memory.SaveToFile(fileName);
}
