// The libgsf calls behind the compound-file layer, kept apart from Qt
// (glib's headers clash with it). Paths and names are UTF-8; only streams of
// the root storage are handled, which is all the system stores.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ol::storage::native {

// Why a call failed, in the terms the compound-file layer reports.
enum class Failure { None, NotFound, AccessDenied, WriteFault, MediumFull, ReadFault, InvalidFile, InvalidName };

// A compound file being written. The file appears under its name only when
// finish() succeeds (libgsf writes a temporary file beside it and renames it).
struct Writer;
Writer* createFile(const std::string& path, Failure& failure);
// One stream at a time: begin, write, end.
bool beginStream(Writer* writer, const std::string& name, Failure& failure);
bool writeStream(Writer* writer, const void* data, size_t size, Failure& failure);
void endStream(Writer* writer);
// Completes the file; false when anything written so far failed. Frees the writer.
bool finish(Writer* writer, Failure& failure);
// Abandons the file (nothing replaces an existing one). Frees the writer.
void discard(Writer* writer);

// A compound file being read.
struct Reader;
Reader* openFile(const std::string& path, Failure& failure);
void closeFile(Reader* reader);
int childCount(Reader* reader);
std::string childName(Reader* reader, int index);
// Whether the child is a storage (it can hold children of its own).
bool childIsStorage(Reader* reader, int index);
int64_t childSize(Reader* reader, int index);

// One stream of the root being read.
struct StreamReader;
StreamReader* openStream(Reader* reader, const std::string& name, Failure& failure);
// Bytes read (0 at the end); -1 on a read error.
int64_t readStream(StreamReader* stream, void* buffer, size_t size);
int64_t streamSize(StreamReader* stream);
void closeStream(StreamReader* stream);

} // namespace ol::storage::native
