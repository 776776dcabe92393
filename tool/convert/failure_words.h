// A failure or a notice in the command line's words, which the user reads after "tivorna: " from a
// single run and from a batch's lines alike; Python's module says what names options in its own.
#ifndef TIVORNA_CONVERT_FAILURE_WORDS_H
#define TIVORNA_CONVERT_FAILURE_WORDS_H

#include <string>

#include "convert/convert_files.h"
#include "core/failure.h"

namespace tivorna {

std::string describe(const failure& f);
std::string describe(const notice& n);
std::string describe_lowered_gain(double lowered_db);
// The shared scale lowered so that every file fits: the early target's words where there is one
// (as they always were), else those of the other files (the parts written apart, 24-bit files).
std::string describe_lowered_for_early(double lowered_db, bool early_target = true);

}  // namespace tivorna

#endif
