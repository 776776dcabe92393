// Many conversions from one list, in one process.
#ifndef TIVORNA_BATCH_BATCH_H
#define TIVORNA_BATCH_BATCH_H

#include "command_line.h"
#include "exit_status.h"

namespace tivorna {

exit_status run_batch(const command& c);

}  // namespace tivorna

#endif
