// The measure table: every channel of every response given, a line each after a header, read
// as the conversion reads responses. The command line's measuring form and the Python module
// both come here, so that their numbers are the same to the bit.
#ifndef TIVORNA_CONVERT_MEASURE_TABLE_H
#define TIVORNA_CONVERT_MEASURE_TABLE_H

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/failure.h"
#include "rooms/response_file.h"

namespace tivorna {

// What refuses a table before anything is read, in the words the user reads after "tivorna: ":
// a raw response with no rate given (rate 0), a path with a tab or a line break, which no line
// of a tab-separated table can hold.
std::optional<std::string> refused_measure_paths(const std::vector<std::string>& paths, int rate);

struct measure_outcome {
  std::optional<std::string> refusal;  // nothing was read or written (status 2): why
  std::vector<failure> failures;       // the responses that could not be read, in their order (1)
  std::vector<notice> warnings;        // the decoders' notices, for the responses measured
};

// The table: the header and a line per channel of each response that can be read, in the
// order given; a response that can't be read has no line, and the others are still measured.
// rate is the rate of raw responses (0: none given, which refuses any raw one before anything
// is written). The caller checks out for a failed write.
measure_outcome measure_responses(const std::vector<std::string>& paths, int rate,
                                  std::ostream& out);

// A failure of measuring a response in the words the user reads after "tivorna: ".
std::string describe_measure_failure(const failure& f);

}  // namespace tivorna

#endif
