// One rate for every output: the speech brought to the rate the recipe asks, before it meets the
// response, so that a corpus of speech at mixed rates gives outputs at one.
#ifndef TIVORNA_CONVERT_OUTPUT_RATE_H
#define TIVORNA_CONVERT_OUTPUT_RATE_H

#include <optional>

#include "convert/file_request.h"
#include "core/failure.h"
#include "io/sound.h"

namespace tivorna {

// The rate the conversion runs and writes at: the recipe's output rate, else the speech's.
int conversion_rate(const conversion_recipe& recipe, int speech_rate);

// What the names tell of an output rate before any file is touched: it needs an input with a
// rate to resample from, and a format that holds it.
std::optional<failure> refused_output_rate(const file_request& request);

// The speech, at speech_rate (its own, or the one it takes as a raw input), brought to the
// recipe's output rate by core/resample (the settings --resample takes for the other inputs);
// left as it is without an output rate or at that rate already.
std::optional<failure> to_output_rate(const file_request& request, sound& speech, int speech_rate);

}  // namespace tivorna

#endif
