/*
 * Makes blocking libsecret calls to store, find and clear a password by its key, and reduces their
 * outcome to a Result. The calls share one schema and one cancellable, so cancelling from another
 * thread reaches whichever call is waiting.
 */
#include "platform/secret/SecretStoreNative.h"

#include <libsecret/secret.h>

namespace ol::secret::native {
namespace {

// The attribute name here must match the one each call passes before its value; the null name ends
// the list.
const SecretSchema* schema() {
  static const SecretSchema passwords = {"org.ordelune.Password",
                                         SECRET_SCHEMA_NONE,
                                         {
                                             {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         },
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
  return &passwords;
}

Result finish(GError* error) {
  if (!error) return Result::Ok;
  g_error_free(error);
  return Result::Unavailable;
}

// Cancels the calls once the program goes; made before the first call and
// kept to the end (the calls run on one thread, cancelAll on another).
GCancellable* cancellable() {
  static GCancellable* const instance = g_cancellable_new();
  return instance;
}

} // namespace

// The cancellable is never reset, so calls made after this fail as well.
void cancelAll() { g_cancellable_cancel(cancellable()); }

Result store(const std::string& key, const std::string& label, const std::string& secret) {
  GError* error = nullptr;
  const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                 cancellable(), &error, "key", key.c_str(), nullptr);
  // Without this, finish would read a failure that set no error as Ok.
  if (!ok && !error) return Result::Unavailable;
  return finish(error);
}

Result lookup(const std::string& key, std::string& secret) {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(schema(), cancellable(), &error, "key", key.c_str(), nullptr);
  // Null comes back both for a failure and for no match, so the error is tested first.
  if (error) return finish(error);
  if (!found) return Result::NotFound;
  secret = found;
  secret_password_free(found);
  return Result::Ok;
}

Result clear(const std::string& key) {
  GError* error = nullptr;
  // The return value is not needed: false without an error means nothing matched, which counts as
  // Ok.
  secret_password_clear_sync(schema(), cancellable(), &error, "key", key.c_str(), nullptr);
  return finish(error);
}

} // namespace ol::secret::native
