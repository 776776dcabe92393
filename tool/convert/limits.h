// The bounds every front end holds its values to, named once for the parser and the Python module.
#ifndef TIVORNA_CONVERT_LIMITS_H
#define TIVORNA_CONVERT_LIMITS_H

namespace tivorna {

inline constexpr int max_threads = 1024;  // of one conversion
inline constexpr int max_rate = 1 << 30;  // frames a second, of raw inputs
inline constexpr int max_jobs = 4096;     // conversions of a batch side by side

}  // namespace tivorna

#endif
