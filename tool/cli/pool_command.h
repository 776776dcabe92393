// --simulate N --out DIR: a pool of simulated rooms, with their list and measures.
#ifndef TIVORNA_CLI_POOL_COMMAND_H
#define TIVORNA_CLI_POOL_COMMAND_H

#include "cli/command_line.h"
#include "cli/exit_status.h"

namespace tivorna {

// 0 when every room of this process was written with its list; 1 when a room could not be
// drawn (each said); 3 when a file or the folder could not be written; 4 without memory.
exit_status run_pool(const command& c);

}  // namespace tivorna

#endif
