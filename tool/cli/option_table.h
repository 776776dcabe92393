// Every option, once: its words as --help shows them, and whether it belongs to the batch. The
// help text is made from this table, and a test holds the manual page and the README to it.
#ifndef TIVORNA_CLI_OPTION_TABLE_H
#define TIVORNA_CLI_OPTION_TABLE_H

#include <array>
#include <string_view>

namespace tivorna {

// Decides under which heading the help text lists a row, and nothing more. The command line parser
// does not consult it: it marks batch-only options itself as it reads them, so an option moved
// from one group to the other has to be changed in both places to be listed and accepted alike.
enum class option_group {
  // These rows follow the introduction. The group also holds --help and --version, which do not
  // change a conversion but are accepted without --batch.
  conversion,  // a single run's and every batch line's
  // These rows follow the batch heading. --batch is among them although it is the switch that the
  // others depend on.
  batch,       // only with --batch
};

// One row of the help text. The table only describes options: the parser compares against its own
// literals, so a new option needs a row here and a branch there. The first three fields share a
// type, so two of them swapped in a row would still compile. They are views that own no text,
// which suits string literals because those last as long as the program.
struct option_row {
  // The bare option without its value. It is no unique key, since --level has two rows, and the
  // help text is built without it, from the other three fields.
  std::string_view name;   // "--level"
  // Its length sets the layout of the help: up to 17 characters share a line with the words, and a
  // longer one pushes them to the next line. "--skip-existing" has 15 and stays beside its words.
  std::string_view shown;  // as the user writes it: "--level speech", "--rate HZ"
  // Written without indentation or a final line break, because append_row adds both. A line break
  // at the end would leave a line of blanks after the row.
  std::string_view help;   // for --help; a line break starts a continuation line
  // Each pass of the help text compares this with one group, so a row is printed once, under that
  // group's heading.
  option_group group;
};

// In the order --help lists them. An option with several values (--level) has a row for each.
inline constexpr std::array option_table{
    option_row{"--rate", "--rate HZ",
               "the rate of raw inputs, needed when both inputs are raw and the output is\n"
               "an audio file",
               option_group::conversion},
    option_row{"--align", "--align",
               "start the output at the response's direct path (its largest magnitude)\n"
               "instead of its first sample, so that it lines up with the clean speech",
               option_group::conversion},
    option_row{"--level", "--level peak",
               "scale the loudest value of the convolution to 32767 (the default)",
               option_group::conversion},
    option_row{"--level", "--level speech",
               "give the output the speech's root-mean-square level, lowered where that\n"
               "would go past 32767 (standard error says by how much)",
               option_group::conversion},
    option_row{"--threads", "--threads N",
               "let one conversion use N threads, with the same output at every N (default:\n"
               "the cores this process may use; 1 for each line of a batch)",
               option_group::conversion},
    option_row{"--no-plan-cache", "--no-plan-cache",
               "do not keep transform plans between runs (kept in $XDG_CACHE_HOME/tivorna,\n"
               "else ~/.cache/tivorna; TIVORNA_PLAN_CACHE=off does the same)",
               option_group::conversion},
    option_row{"--noise", "--noise FILE",
               "add FILE (raw or audio, mono or one channel per output channel) to the\n"
               "reverberant speech, looped where it is shorter, at the ratio --snr gives",
               option_group::conversion},
    option_row{"--snr", "--snr DB",
               "the noise's signal-to-noise ratio in dB against the reverberant speech as\n"
               "the output holds it; LOW:HIGH draws it uniformly (see --seed)",
               option_group::conversion},
    option_row{"--noise-offset", "--noise-offset SEC",
               "start the noise SEC seconds in, wrapping around (default 0); random\n"
               "draws the start (see --seed)",
               option_group::conversion},
    option_row{"--seed", "--seed N",
               "seed every draw of a conversion with N and its output's path as written\n"
               "(default 0), so that the same bytes come whatever the jobs or shards",
               option_group::conversion},
    option_row{"--early", "--early FILE",
               "also write FILE: the speech through the response's direct path and next\n"
               "50 ms only, over the output's window and at its scale",
               option_group::conversion},
    option_row{"--resample", "--resample",
               "bring a response or noise at another rate to the speech's rate (libsoxr,\n"
               "very high quality, linear phase) instead of refusing it",
               option_group::conversion},
    option_row{"--report", "--report FILE",
               "write FILE, tab-separated: each output with its scale, noise gain, SNR,\n"
               "noise offset, lowered level and direct path",
               option_group::conversion},
    option_row{"--fast", "--fast",
               "convolve with the fast arithmetic: every sample within one unit of the exact\n"
               "result scaled by the same rule, the same bytes on every run, not the\n"
               "defined rounding (--noise and --early take the default arithmetic)",
               option_group::conversion},
    option_row{"--help", "--help", "print this and exit", option_group::conversion},
    option_row{"--version", "--version", "print the version and exit", option_group::conversion},
    option_row{"--batch", "--batch LIST", "convert every line of LIST", option_group::batch},
    option_row{"--jobs", "--jobs N",
               "run N conversions side by side (default: the cores this process may use)",
               option_group::batch},
    option_row{"--skip-existing", "--skip-existing",
               "skip a line whose output exists, so that a stopped batch resumes",
               option_group::batch},
    option_row{"--shard", "--shard K/N",
               "take only the lines at positions K-1 modulo N, so that N machines share LIST",
               option_group::batch},
    option_row{"--progress", "--progress",
               "show progress on standard error (the default when it is a terminal)",
               option_group::batch},
    option_row{"--no-progress", "--no-progress", "do not", option_group::batch},
    option_row{"--memory", "--memory SIZE",
               "memory the conversions may use at once, e.g. 8G (default: half of the\n"
               "physical memory, or of this process's control-group limit if lower)",
               option_group::batch},
};

}  // namespace tivorna

#endif
