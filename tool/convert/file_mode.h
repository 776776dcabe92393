// The mode a new file gets, as a single run's output gets it from the process's mask.
#ifndef TIVORNA_CONVERT_FILE_MODE_H
#define TIVORNA_CONVERT_FILE_MODE_H

#include <sys/types.h>

namespace tivorna {

// 0666 less the process's umask.
mode_t new_file_mode();

}  // namespace tivorna

#endif
