// The libsecret calls, kept apart from Qt (glib's headers clash with it).
#pragma once
#include <string>

namespace ol::secret::native {

enum class Result { Ok, NotFound, Unavailable };

Result store(const std::string& key, const std::string& label, const std::string& secret);
Result lookup(const std::string& key, std::string& secret);
Result clear(const std::string& key);

} // namespace ol::secret::native
