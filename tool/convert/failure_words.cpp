/*
 * Turns failures, notices and lowered gains into the sentences a user reads, building strings and
 * printing nothing. A failure's kind picks the sentence, and its path, role, detail and error
 * number fill the gaps. What detail must hold depends on the kind: a whole message, the start of a
 * sentence, a rate in digits or a decoder's reason. Code that builds a failure therefore has to
 * word detail to fit the case here.
 */
#include "convert/failure_words.h"

#include <cstdio>
#include <cstring>

#include "core/reverberate.h"

namespace tivorna {

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The decoder's words where it gave some, else the system's.
std::string reason(const failure& f) {
  if (!f.detail.empty()) return f.detail;
  // An error number of 0 would read as success in a failure message, so it is reported as an
  // input/output error.
  return std::strerror(f.error != 0 ? f.error : EIO);
}

// "... by 3.52 dB": the figure to two decimals, as the messages have always given it.
std::string with_decibels(const std::string& words, double db) {
  // The words passed in end with a space, since the figure is appended directly: 3.517 gives "3.52
  // dB".
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.2f dB", db);
  return words + figure;
}

}  // namespace

std::string describe(const failure& f) {
  switch (f.kind) {
    case failure_kind::output_is_input:
      return (f.role == file_role::early ? "the early target " : "the output ") + quoted(f.path) +
             " is one of the inputs; nothing was written";
    case failure_kind::rate_needed:
      return "the output " + quoted(f.path) +
             " is an audio file and no input has a rate: give it with --rate HZ";
    case failure_kind::rate_unwritable:
      // Here detail is the rate as digits, without a unit: "44100" reads "at 44100 Hz".
      return "cannot write " + quoted(f.path) + " at " + f.detail +
             " Hz: its format holds no such rate (give another with --rate HZ)";
    case failure_kind::output_unsupported:
      return "cannot write " + quoted(f.path) +
             ": an output is a .wav or .flac file, or raw samples under any other name";
    case failure_kind::input_unopened:
      return "cannot open " + quoted(f.path) + ": " + reason(f);
    case failure_kind::input_unreadable:
      return "cannot read " + quoted(f.path) + ": " + reason(f);
    case failure_kind::input_too_long:
      return quoted(f.path) + " is too long: speech and response may make at most " +
             std::to_string(max_convolution_samples) + " samples of convolution";
    case failure_kind::output_uncreated:
      return "cannot create " + quoted(f.path) + ": " + reason(f);
    case failure_kind::output_unwritten:
      return "cannot write " + quoted(f.path) + ": " + reason(f);
    case failure_kind::out_of_memory:
      return "not enough memory for these inputs";
    // The detail is already the whole message, so an empty one would leave the user with no words
    // at all.
    case failure_kind::channel_mismatch:
      return f.detail;
    case failure_kind::rate_mismatch:
      return f.detail + "; give --resample to bring it to the speech's rate";
    case failure_kind::rate_unknown:
      // The detail is the subject of the sentence: "--output-rate" gives "--output-rate needs the
      // speech's rate and no input has one".
      return f.detail + " needs the speech's rate and no input has one: give it with --rate HZ";
    case failure_kind::outputs_same:
      // Only the early target is named by its role; a clash of other files is told by the path
      // alone.
      if (f.role != file_role::early)
        return "the file " + quoted(f.path) +
               " is also another file the conversion writes; nothing was written";
      return "the early target " + quoted(f.path) + " is the output itself; nothing was written";
    case failure_kind::noise_unreachable:
      return "the noise " + quoted(f.path) +
             " cannot be brought to that ratio: the mix is beyond what the conversion's arithmetic "
             "holds";
    case failure_kind::offset_uncountable:
      return "the noise offset for " + quoted(f.path) +
             " is beyond what a count of samples holds at this rate";
    case failure_kind::resample_failed:
      return "cannot resample " + quoted(f.path) + ": " + reason(f);
    case failure_kind::room_unsimulated:
      return "cannot simulate the room of " + quoted(f.path) + ": " + f.detail;
    case failure_kind::internal_fault:
      return "internal fault, please report it: " + f.detail;
  }
  // The switch has no default, so a kind matching no case ends here and still gets a reason.
  return reason(f);
}

std::string describe(const notice& n) { return quoted(n.path) + ": " + n.text; }

std::string describe_lowered_gain(double lowered_db) {
  return with_decibels(
      "the speech's level would take the output past full scale: the gain was lowered by ",
      lowered_db);
}

std::string describe_lowered_for_early(double lowered_db, bool early_target) {
  if (!early_target)
    return with_decibels(
        "a file the conversion writes would pass full scale: every file was lowered by ",
        lowered_db);
  return with_decibels(
      "the early target would pass full scale: the output and the early target were lowered by ",
      lowered_db);
}

}  // namespace tivorna
