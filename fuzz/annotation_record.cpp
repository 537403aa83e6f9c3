// One annotation record: whatever is read is written back, and what was
// written reads as the same annotation.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ol::fuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TAnnotationStruct record;
  if (!record.readFrom(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) return 0;
  TAnnotationStruct again;
  if (!again.readFrom(record.toBytes()) || !(again.settings == record.settings)) __builtin_trap();
  return 0;
}
