#ifndef TIVORNA_CLI_HELP_H
#define TIVORNA_CLI_HELP_H

#include <string>

namespace tivorna {

// The line printed when fewer than three paths are given, exactly as scripts know it.
inline constexpr const char* usage_line = "usage: tivorna.exe clean_speech.raw h.raw out.raw";

// The usage line and every option, for --help, made from the option table.
std::string help_text();

}  // namespace tivorna

#endif
