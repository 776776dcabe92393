// The recipe's options at the edges of what they take, for the conversion fuzzer: ratios and
// offsets whose arithmetic leaves the doubles' or floats' range, ranges as wide as doubles go,
// rates a format can't hold, any seed.
#ifndef TIVORNA_FUZZ_RECIPE_CHECK_H
#define TIVORNA_FUZZ_RECIPE_CHECK_H

#include <cstddef>
#include <cstdint>

// True when the input begins with the recipe's mark ("RCPE"), which check_recipe then takes.
bool is_recipe_input(const std::uint8_t* data, std::size_t size);

// Input layout after the mark: a byte of flags (1: align, 2: level speech, 4: early target,
// 8: random offset), a byte each choosing the SNR's two ends, the noise offset and the rate from
// tables of extreme values (an index past a table takes the next 8 bytes as a double), 8 bytes of
// seed, 8 bytes of that double, then two little-endian 16-bit splits of the rest into speech,
// response and noise. Aborts unless the conversion either fails in the words a refusal has,
// writing nothing, or writes speech frames of samples in -32767 .. 32767 (and as many early
// ones), with an SNR within its range, an offset within the noise and finite figures.
void check_recipe(const std::uint8_t* data, std::size_t size);

#endif
