// A failure or a notice in the words the user reads after "tivorna: ", the same in every front end.
#ifndef TIVORNA_CONVERT_FAILURE_WORDS_H
#define TIVORNA_CONVERT_FAILURE_WORDS_H

#include <string>

#include "convert/convert_files.h"
#include "core/failure.h"

namespace tivorna {

std::string describe(const failure& f);
std::string describe(const notice& n);
std::string describe_lowered_gain(double lowered_db);
std::string describe_lowered_for_early(double lowered_db);

}  // namespace tivorna

#endif
