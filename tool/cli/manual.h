// The manual page, made at build time from its template and the option table.
#ifndef TIVORNA_CLI_MANUAL_H
#define TIVORNA_CLI_MANUAL_H

#include <string>
#include <string_view>

#include "cli/option_table.h"

namespace tivorna {

// The entries of the group's options: ".TP", the option as roff shows it, then its words.
std::string manual_entries(option_group group);

// The template with its markers filled in: @OPTIONS@ and @BATCH_OPTIONS@ (each a line of its
// own) by the entries, @VERSION@ and @DATE@ by the words given.
std::string manual_page(std::string_view page_template, std::string_view version,
                        std::string_view date);

}  // namespace tivorna

#endif
