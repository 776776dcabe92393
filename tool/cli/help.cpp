#include "cli/help.h"

namespace tivorna {

const char* help_text() {
  return R"(usage: tivorna.exe clean_speech.raw h.raw out.raw
       tivorna [OPTION]... SPEECH RESPONSE OUTPUT
       tivorna --batch LIST [BATCH OPTION]... [OPTION]...

Convolves clean speech with a room's impulse response and writes the speech as it would sound
in that room: as many samples as the speech holds, scaled so that the loudest value of the whole
convolution becomes 32767, as 16-bit samples.

A path ending in .wav or .flac (any case) is an audio file; inputs may also be .ogg, .opus,
.aiff, .aif, .au and other files libsndfile reads. Any other path is raw: headerless signed
16-bit little-endian samples, one channel. A mono side pairs with any number of channels of the
other; otherwise speech and response need as many channels. Audio outputs are 16-bit PCM (.wav)
or 16-bit FLAC (.flac) at the speech's rate.

Options (before the paths; "--" ends them):
  --rate HZ          the rate of raw inputs, needed when both inputs are raw and the output is
                     an audio file
  --align            start the output at the response's direct path (its largest magnitude)
                     instead of its first sample, so that it lines up with the clean speech
  --level peak       scale the loudest value of the convolution to 32767 (the default)
  --level speech     give the output the speech's root-mean-square level, lowered where that
                     would go past 32767 (standard error says by how much)
  --help             print this and exit
  --version          print the version and exit

Batch (one conversion a line of LIST, or of standard input for "-": speech, response and output
separated by tabs; blank lines and lines beginning with # are skipped):
  --batch LIST       convert every line of LIST
  --jobs N           run N conversions side by side (default: the cores this process may use)
  --skip-existing    skip a line whose output exists, so that a stopped batch resumes
  --shard K/N        take only the lines at positions K-1 modulo N, so that N machines share LIST
  --progress         show progress on standard error (the default when it is a terminal)
  --no-progress      do not
  --memory SIZE      memory the conversions may use at once, e.g. 8G (default: half of the
                     physical memory, or of this process's control-group limit if lower)

Exit status: 0 written in full; 1 an input could not be opened, read or decoded; 2 bad usage,
options or list; 3 the output could not be written or names an input; 4 the inputs are too long
or there is not enough memory; 5 some line of a batch failed.
)";
}

}  // namespace tivorna
