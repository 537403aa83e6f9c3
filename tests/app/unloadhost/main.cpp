// A host that runs on after it freed the core, as the browser host does
// when the add-in unloads it: it keeps its own application, loads the core
// from the folder given, starts the program with a command, shuts the core
// down and frees it, and then reads a PNG through the platform. It prints
// the chunk types the platform kept, once with the core loaded and once
// after it was freed, and whether the library really left the process.
//
//   ol-unloadhost <folder holding libOlx.so> <annotated PNG>
#include "app/uDLLMain.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

#include <QApplication>
#include <QByteArrayList>
#include <QFile>
#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace {

void callback(const char*, const char16_t*) {}

// The chunk types of the file as the platform reads it now.
QByteArray chunkTypes(const QString& path) {
  TPngImage png;
  try {
    png.LoadFromFile(path);
  } catch (...) {
    return QByteArrayLiteral("<unreadable>");
  }
  QByteArrayList types;
  for (int i = 0; i < png.Chunks().Count(); ++i) types << png.Chunks().Item(i)->Name();
  return types.join(' ');
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ol-unloadhost <core folder> <png>\n");
    return 2;
  }
  QApplication app(argc, argv);
  const QByteArray core = QFile::encodeName(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/libOlx.so"));
  const QString png = QString::fromLocal8Bit(argv[2]);

  void* handle = dlopen(core.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  using InitFunc = bool (*)(_TCoreInterface*, uint32_t);
  auto init = reinterpret_cast<InitFunc>(dlsym(handle, "_initLibrary"));
  static _TCoreInterface block{};
  block.nVersion = 3;
  if (!init || !init(&block, sizeof block)) return 4;
  THostCallback local = &callback;
  block.pfnSetHost(&local);
  const std::u16string command = u"setAddonVersion", version = u"1.0";
  if (!block.pfnExecute(command.c_str(), reinterpret_cast<uintptr_t>(version.c_str()), 0, 0)) return 5;
  std::printf("loaded: %s\n", chunkTypes(png).constData());

  block.pfnShutdown();
  dlclose(handle);
  const bool unloaded = dlopen(core.constData(), RTLD_NOW | RTLD_NOLOAD) == nullptr;
  std::printf("freed: %s\n", chunkTypes(png).constData());
  std::printf("unloaded: %s\n", unloaded ? "yes" : "no");
  std::fflush(stdout);
  return 0;
}
