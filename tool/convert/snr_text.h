// The words of a ratio and of an offset, as the command line and a list's fields give them.
#ifndef TIVORNA_CONVERT_SNR_TEXT_H
#define TIVORNA_CONVERT_SNR_TEXT_H

#include <optional>
#include <string_view>

#include "convert/convert_files.h"

namespace tivorna {

// A finite real number, as from_chars reads it, the whole text, with an optional leading "+"; one
// too small for a normal double is its subnormal or zero.
std::optional<double> real_number(std::string_view text);

// "DB" or "LOW:HIGH" (LOW <= HIGH), each a real number.
std::optional<snr_choice> snr_of(std::string_view text);

}  // namespace tivorna

#endif
