#include "platform/storage/CompoundFileNative.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <mutex>

namespace ol::storage::native {
namespace {

void ensureInit() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

// libgsf's stdio files report errno values as their error codes.
Failure fromErrno(int code, Failure otherwise) {
  switch (code) {
  case ENOENT:
  case ENOTDIR:
    return Failure::NotFound;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
    return Failure::AccessDenied;
  case ENOSPC:
  case EFBIG:
  case EDQUOT:
    return Failure::MediumFull;
  default:
    return otherwise;
  }
}

Failure fromError(const GError* error, Failure otherwise) {
  if (!error) return otherwise;
  if (error->domain == G_FILE_ERROR) {
    switch (error->code) {
    case G_FILE_ERROR_NOENT:
    case G_FILE_ERROR_NOTDIR:
      return Failure::NotFound;
    case G_FILE_ERROR_ACCES:
    case G_FILE_ERROR_PERM:
    case G_FILE_ERROR_ROFS:
    case G_FILE_ERROR_ISDIR:
      return Failure::AccessDenied;
    case G_FILE_ERROR_NOSPC:
      return Failure::MediumFull;
    default:
      return otherwise;
    }
  }
  return fromErrno(error->code, otherwise);
}

Failure outputFailure(GsfOutput* output, Failure otherwise) {
  return fromError(output ? gsf_output_error(output) : nullptr, otherwise);
}

} // namespace

struct Writer {
  GsfOutput* sink = nullptr;
  GsfOutfile* root = nullptr;
  GsfOutput* stream = nullptr;
  bool failed = false;
  Failure failure = Failure::None;
};

Writer* createFile(const std::string& path, Failure& failure) {
  ensureInit();
  GError* error = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
  if (!sink) {
    failure = fromError(error, Failure::AccessDenied);
    if (error) g_error_free(error);
    return nullptr;
  }
  GsfOutfile* root = gsf_outfile_msole_new(sink);
  if (!root) {
    failure = Failure::WriteFault;
    // Closing an output that never received a byte still renames its
    // temporary file over the target: drop it by hand instead.
    g_object_unref(sink);
    return nullptr;
  }
  failure = Failure::None;
  return new Writer{sink, root};
}

bool beginStream(Writer* writer, const std::string& name, Failure& failure) {
  if (writer->stream) endStream(writer);
  if (writer->failed) {
    failure = writer->failure;
    return false;
  }
  // The compound-file format allows 31 characters in a name.
  if (name.empty() || name.size() > 31 * 3) {
    failure = Failure::InvalidName;
    return false;
  }
  writer->stream = gsf_outfile_new_child(writer->root, name.c_str(), FALSE);
  if (!writer->stream) {
    failure = outputFailure(GSF_OUTPUT(writer->root), Failure::WriteFault);
    return false;
  }
  failure = Failure::None;
  return true;
}

bool writeStream(Writer* writer, const void* data, size_t size, Failure& failure) {
  if (!writer->stream || writer->failed) {
    failure = writer->failed ? writer->failure : Failure::WriteFault;
    return false;
  }
  if (size == 0) return true;
  if (!gsf_output_write(writer->stream, size, static_cast<const guint8*>(data)) ||
      gsf_output_error(writer->sink)) {
    writer->failed = true;
    writer->failure = outputFailure(writer->sink, outputFailure(writer->stream, Failure::WriteFault));
    failure = writer->failure;
    return false;
  }
  return true;
}

void endStream(Writer* writer) {
  if (!writer->stream) return;
  if (!gsf_output_close(writer->stream) && !writer->failed) {
    writer->failed = true;
    writer->failure = outputFailure(writer->sink, Failure::WriteFault);
  }
  g_object_unref(writer->stream);
  writer->stream = nullptr;
}

bool finish(Writer* writer, Failure& failure) {
  endStream(writer);
  bool ok = !writer->failed;
  failure = writer->failure;
  // The root writes the directory and allocation tables into the sink;
  // closing the sink renames the temporary file over the target (or, after
  // an error, removes it and leaves the target alone).
  if (!gsf_output_close(GSF_OUTPUT(writer->root)) && ok) {
    ok = false;
    failure = outputFailure(writer->sink, outputFailure(GSF_OUTPUT(writer->root), Failure::WriteFault));
  }
  if (!gsf_output_is_closed(writer->sink) && !gsf_output_close(writer->sink) && ok) {
    ok = false;
    failure = outputFailure(writer->sink, Failure::WriteFault);
  }
  g_object_unref(writer->root);
  g_object_unref(writer->sink);
  delete writer;
  if (ok) failure = Failure::None;
  return ok;
}

void discard(Writer* writer) {
  if (!writer) return;
  endStream(writer);
  // Marking the sink failed makes its close drop the temporary file.
  gsf_output_set_error(writer->sink, EIO, "abandoned");
  gsf_output_close(GSF_OUTPUT(writer->root));
  if (!gsf_output_is_closed(writer->sink)) gsf_output_close(writer->sink);
  g_object_unref(writer->root);
  g_object_unref(writer->sink);
  delete writer;
}

struct Reader {
  GsfInput* source = nullptr;
  GsfInfile* root = nullptr;
};

Reader* openFile(const std::string& path, Failure& failure) {
  ensureInit();
  GError* error = nullptr;
  GsfInput* source = gsf_input_stdio_new(path.c_str(), &error);
  if (!source) {
    failure = fromError(error, Failure::NotFound);
    if (error) g_error_free(error);
    return nullptr;
  }
  GsfInfile* root = gsf_infile_msole_new(source, &error);
  if (!root) {
    failure = Failure::InvalidFile;
    if (error) g_error_free(error);
    g_object_unref(source);
    return nullptr;
  }
  failure = Failure::None;
  return new Reader{source, root};
}

void closeFile(Reader* reader) {
  if (!reader) return;
  g_object_unref(reader->root);
  g_object_unref(reader->source);
  delete reader;
}

int childCount(Reader* reader) { return std::max(0, gsf_infile_num_children(reader->root)); }

std::string childName(Reader* reader, int index) {
  const char* name = gsf_infile_name_by_index(reader->root, index);
  return name ? std::string(name) : std::string();
}

bool childIsStorage(Reader* reader, int index) {
  GsfInput* child = gsf_infile_child_by_index(reader->root, index);
  if (!child) return false;
  const bool storage = GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
  g_object_unref(child);
  return storage;
}

int64_t childSize(Reader* reader, int index) {
  GsfInput* child = gsf_infile_child_by_index(reader->root, index);
  if (!child) return 0;
  const int64_t size = gsf_input_size(child);
  g_object_unref(child);
  return size;
}

struct StreamReader {
  GsfInput* input = nullptr;
};

StreamReader* openStream(Reader* reader, const std::string& name, Failure& failure) {
  GsfInput* child = gsf_infile_child_by_name(reader->root, name.c_str());
  if (!child) {
    failure = Failure::NotFound;
    return nullptr;
  }
  if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
    g_object_unref(child);
    failure = Failure::AccessDenied;
    return nullptr;
  }
  failure = Failure::None;
  return new StreamReader{child};
}

int64_t readStream(StreamReader* stream, void* buffer, size_t size) {
  const gsf_off_t left = gsf_input_remaining(stream->input);
  if (left <= 0 || size == 0) return 0;
  const size_t n = static_cast<size_t>(std::min<gsf_off_t>(left, static_cast<gsf_off_t>(size)));
  if (!gsf_input_read(stream->input, n, static_cast<guint8*>(buffer))) return -1;
  return static_cast<int64_t>(n);
}

int64_t streamSize(StreamReader* stream) { return gsf_input_size(stream->input); }

void closeStream(StreamReader* stream) {
  if (!stream) return;
  g_object_unref(stream->input);
  delete stream;
}

} // namespace ol::storage::native
