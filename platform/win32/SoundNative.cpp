// libcanberra behind the sound player. No Qt header here.
#include <canberra.h>

namespace ol::sound::native {

namespace {
ca_context* context() {
  // One context for the process; created on first use, kept until exit.
  static ca_context* ctx = [] {
    ca_context* c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Ordelune", nullptr);
    return c;
  }();
  return ctx;
}
} // namespace

bool playFile(const char* path) {
  ca_context* c = context();
  if (!c) return false;
  return ca_context_play(c, 0, CA_PROP_MEDIA_FILENAME, path, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr) ==
         CA_SUCCESS;
}

} // namespace ol::sound::native
