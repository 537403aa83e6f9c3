// The libsecret calls, kept apart from Qt (glib's headers clash with it).
// Each waits for the Secret Service, which may first ask the user (to
// unlock or to make a keyring): call them off the user-interface thread.
#pragma once
#include <string>

namespace ol::secret::native {

enum class Result { Ok, NotFound, Unavailable };

Result store(const std::string& key, const std::string& label, const std::string& secret);
Result lookup(const std::string& key, std::string& secret);
Result clear(const std::string& key);
// Ends the call under way and every later one at once (Unavailable): the
// program is going.
void cancelAll();

} // namespace ol::secret::native
