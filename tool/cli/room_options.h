// The room options as a whole, in the command line's words: what they need beside them, and
// the ranges' refusals naming the option concerned. Checked before anything is touched.
#ifndef TIVORNA_CLI_ROOM_OPTIONS_H
#define TIVORNA_CLI_ROOM_OPTIONS_H

#include <optional>
#include <string>

#include "cli/command_line.h"

namespace tivorna {

// Why the room options (or --simulate, --out, a response of sim:) can't stand as given; none
// where they can. A batch's lines are checked with the list (batch/list_check.h).
std::optional<std::string> room_options_refusal(const command& parsed, bool batch);

// The ranges' refusal (check_ranges) for these ranges at rate (0: not known until the speech is
// read), in words that name the option concerned.
std::optional<std::string> ranges_refusal(const room_ranges& ranges, int rate);

}  // namespace tivorna

#endif
