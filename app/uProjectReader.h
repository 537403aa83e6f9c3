// Reading a project file: a compound file whose root holds one stream per
// stored page (the page's annotated PNG, named by the page's position in
// decimal; the numbers may have gaps) and "Editor Names.dat", the capture
// names one per line. Everything read is bounded: a stream larger than any
// page or names list comes near is taken as damage.
#pragma once
#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <vector>

// The platform's string-list text: lines split at CR LF, CR or LF (a last
// empty line dropped); 8-bit text of the system code page unless a
// byte-order mark says otherwise.
QStringList projectNamesFromText(const QByteArray& bytes);

class TProjectReader {
public:
  // The file begins as a compound file does (its signature), whatever the
  // rest of it holds: a project, though perhaps one too damaged to read.
  static bool hasCompoundSignature(const QString& path);

  enum TOpenResult { orOpened, orCannotOpen, orCannotEnumerate };
  // Opens the file for reading (exclusively) and lists its root.
  TOpenResult open(const QString& path);
  // Every element of the root, streams or not.
  int elementCount() const { return nElements; }
  // The page streams in page order: ascending numeric names, then names
  // that are no numbers (shorter first), whatever order the storage library
  // lists them in.
  const std::vector<STATSTG>& pageStreams() const { return vPageStreams; }
  const std::vector<STATSTG>& nameStreams() const { return vNameStreams; }
  // The whole stream; false when it cannot be read whole within its bound.
  bool readPage(const STATSTG& stream, QByteArray& bytes);
  bool readNames(const STATSTG& stream, QStringList& names);
  // Lets go of the file.
  void close();

private:
  bool readStream(const STATSTG& element, uint64_t limit, QByteArray& bytes);

  std::unique_ptr<IStorage> pStorage;
  int nElements = 0;
  std::vector<STATSTG> vPageStreams;
  std::vector<STATSTG> vNameStreams;
};
