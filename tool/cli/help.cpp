/*
 * Puts the help together from fixed passages and the rows of option_table, so that an option's
 * words are kept in its row and not here. help_of_table lays out the conversion options first and
 * the batch options second, each row through append_row.
 */
#include "cli/help.h"

#include "cli/option_table.h"

namespace tivorna {

namespace {

constexpr std::string_view introduction =
    R"(       tivorna [OPTION]... SPEECH RESPONSE OUTPUT
       tivorna --batch LIST [BATCH OPTION]... [OPTION]...
       tivorna --measure [--rate HZ] [--report FILE] RESPONSE...

Convolves clean speech with a room's impulse response and writes the speech as it would sound
in that room: as many samples as the speech holds, scaled so that the loudest value of the whole
convolution becomes 32767, as 16-bit samples.

A path ending in .wav or .flac (any case) is an audio file; inputs may also be .ogg, .opus,
.aiff, .aif, .au and other files libsndfile reads. Any other path is raw: headerless signed
16-bit little-endian samples, one channel. A mono side pairs with any number of channels of the
other; otherwise speech and response need as many channels. Audio outputs are 16-bit PCM (.wav)
or 16-bit FLAC (.flac) at the speech's rate.

Options (before the paths; "--" ends them):
)";

// The line break right after the opening parenthesis is part of the text: it leaves a blank line
// after the last option above.
constexpr std::string_view batch_heading = R"(
Batch (one conversion a line of LIST, or of standard input for "-": speech, response and output
separated by tabs, then optionally a noise, its SNR and an early target, an empty or missing one
taking --noise, --snr, --early; blank lines and lines beginning with # are skipped):
)";

constexpr std::string_view statuses = R"(
Exit status: 0 written in full; 1 an input could not be opened, read or decoded, or doesn't fit;
2 bad usage, options or list; 3 an output or the report could not be written or names an input;
4 the inputs are too long or there is not enough memory; 5 some line of a batch failed.
)";

// "  --rate HZ          the rate of ...", continuation lines under the first.
constexpr std::size_t help_column = 21;

// The name is padded until the help starts at its column: "--rate HZ" has 9 characters, so 2 + 9 +
// 10 spaces make 21. Up to 17 characters fit, with two spaces left between; at 18 the test 18 + 2
// < 20 fails and the help moves to the next line.
void append_row(std::string& text, const option_row& row) {
  text += "  ";
  text += row.shown;
  // An option too wide for its column has its words start on the next line, under the others'.
  if (row.shown.size() + 2 < help_column - 1)
    text.append(help_column - 2 - row.shown.size(), ' ');
  else
    text.append("\n").append(help_column, ' ');
  for (const char c : row.help) {
    text += c;
    // Line breaks come from the row's own text, as nothing is wrapped here; each continuation is
    // indented to the help column.
    if (c == '\n') text.append(help_column, ' ');
  }
  text += '\n';
}

std::string help_of_table() {
  std::string text(usage_line);
  text += '\n';
  text += introduction;
  // Each pass keeps the table's order within its group; a row of a group that neither pass asks
  // for would not be printed.
  for (const option_row& row : option_table)
    if (row.group == option_group::conversion) append_row(text, row);
  text += batch_heading;
  for (const option_row& row : option_table)
    if (row.group == option_group::batch) append_row(text, row);
  text += statuses;
  return text;
}

}  // namespace

std::string help_text() { return help_of_table(); }

}  // namespace tivorna
