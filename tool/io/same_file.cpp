#include "io/same_file.h"

#include "io/path_identity.h"

namespace tivorna {

bool same_file(const char* a, const char* b) {
  const auto identity_a = identity_of(a);
  return identity_a && identity_a == identity_of(b);
}

bool names_same_file(const std::string& a, const std::string& b) {
  if (same_file(a.c_str(), b.c_str())) return true;
  // As a batch's list check places a path: a link that leads nowhere is where it points.
  path_keys keys;
  return keys.key(a, !identity_of(a)) == keys.key(b, !identity_of(b));
}

}  // namespace tivorna
