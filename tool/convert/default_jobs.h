// How many conversions (or threads of one) the machine gives this process by default.
#ifndef TIVORNA_CONVERT_DEFAULT_JOBS_H
#define TIVORNA_CONVERT_DEFAULT_JOBS_H

namespace tivorna {

// The cores this process may run on.
int default_jobs();

}  // namespace tivorna

#endif
