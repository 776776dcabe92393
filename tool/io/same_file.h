#ifndef TIVORNA_IO_SAME_FILE_H
#define TIVORNA_IO_SAME_FILE_H

#include <string>

namespace tivorna {

// True when both paths name one existing file, through links or not.
bool same_file(const char* a, const char* b);

// True when both paths name one file, or would once it exists: the same file, or the same path
// once made absolute and freed of ".", ".." and links.
bool names_same_file(const std::string& a, const std::string& b);

}  // namespace tivorna

#endif
