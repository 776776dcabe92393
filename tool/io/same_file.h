// Whether two paths name one file: the rule the single run and the batch both apply.
#ifndef TIVORNA_IO_SAME_FILE_H
#define TIVORNA_IO_SAME_FILE_H

#include <string>

namespace tivorna {

// True when both paths reach one existing file, through links or not.
bool same_file(const char* a, const char* b);

// True when both paths name one file, or would once it exists: they reach the same file (see
// identity_of), or their keys are equal (see path_keys: absolute, every folder that exists
// resolved through its links before "." and ".." are taken away, a link that leads nowhere
// followed to where it points). A batch's list check compares its paths by the same two.
bool names_same_file(const std::string& a, const std::string& b);

}  // namespace tivorna

#endif
