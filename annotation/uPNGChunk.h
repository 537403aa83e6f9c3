// The two private chunks in which the program keeps annotations inside its
// PNG files: "qKIn" (the annotations) and "qKPn". Registered at start-up, so
// that every PNG read afterwards keeps them as objects of these classes; so
// far they carry their raw bytes only.
#pragma once
#include "platform/vcl/PngImage.h"

class TChunkqKIn : public TChunk {
public:
  static constexpr char Type[] = "qKIn";
  explicit TChunkqKIn(TPngImage* owner) : TChunk(owner, Type) {}
};

class TChunkqKPn : public TChunk {
public:
  static constexpr char Type[] = "qKPn";
  explicit TChunkqKPn(TPngImage* owner) : TChunk(owner, Type) {}
};
