#ifndef TIVORNA_IO_SAME_FILE_H
#define TIVORNA_IO_SAME_FILE_H

namespace tivorna {

// True when both paths name one existing file, through links or not.
bool same_file(const char* a, const char* b);

}  // namespace tivorna

#endif
