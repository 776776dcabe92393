// A failure or a notice in the words the user reads after "tivorna: ".
#ifndef TIVORNA_CLI_MESSAGES_H
#define TIVORNA_CLI_MESSAGES_H

#include <string>

#include "convert_files.h"
#include "failure.h"

namespace tivorna {

std::string describe(const failure& f);
std::string describe(const notice& n);
std::string describe_lowered_gain(double lowered_db);

}  // namespace tivorna

#endif
