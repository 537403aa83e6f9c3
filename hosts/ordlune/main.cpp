// The standalone program: loads the core library from its own folder and
// runs it. The core reads the command line of this process itself.
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

int main() {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (len <= 0) {
    std::fprintf(stderr, "ordlune: cannot find its own folder\n");
    return 1;
  }
  std::string path(self, static_cast<size_t>(len));
  path = path.substr(0, path.rfind('/') + 1) + "libOlx.so";

  void* core = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!core) {
    std::fprintf(stderr, "ordlune: cannot load %s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  using RunFn = int (*)();
  auto run = reinterpret_cast<RunFn>(dlsym(core, "_runOlApplication"));
  if (!run) {
    std::fprintf(stderr, "ordlune: %s has no _runOlApplication\n", path.c_str());
    return 1;
  }
  const int code = run();
  // The core stays loaded until the process ends: its static objects and
  // Qt's are torn down in the normal exit order.
  return code;
}
