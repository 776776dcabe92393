// Every option, once: how it is written, what it does to the command (its parser), whether it
// belongs to the batch, its line of --help and its entry in the manual. The parser walks this
// table; --help, the sentence that names the batch's options and the manual's OPTIONS and BATCH
// entries (made at build time, see manual.h) are made from it.
#ifndef TIVORNA_CLI_OPTION_TABLE_H
#define TIVORNA_CLI_OPTION_TABLE_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace tivorna {

// Decides where an option is listed: manual_entries collects the rows of one group at a time, and
// batch_only_options names rows of the second. A new option has to be given the group whose manual
// section it belongs in.
enum class option_group {
  // Also the home of options that convert nothing, such as --help, --version, --measure and
  // --simulate, so being in this group doesn't mean that a conversion takes place. These rows fill
  // the manual's @OPTIONS@ marker.
  conversion,  // a single run's and every batch line's
  // These rows fill the manual's @BATCH_OPTIONS@ marker. The row of --batch itself is here too,
  // which is why batch_only_options has to leave it out by comparing parsers.
  batch,       // only with --batch
};

// What the options fill in as they are read: the command, and what decides its kind.
struct option_target {
  // A reference, so the command must outlive the target. Parsers write to it as they go: when a
  // later option is refused, the values of the earlier ones are already in it.
  command& parsed;
  // Raised by the parser of --help, which prints nothing itself. It lives here and not in the
  // command, since it says what kind of run is wanted and has no bearing on a conversion.
  bool help = false;
  // The same for --version: a request noted while the options are read, for whoever holds the
  // target to act on.
  bool version = false;
  // Kept apart from the list's name in the command, so that whether a batch was asked for doesn't
  // hang on the list's text being empty or not.
  bool batch = false;
  bool measure = false;  // --measure: the paths are responses to measure
};

// Takes the option's value (empty for an option that takes none) into the target; returns what
// is wanted of the value where it is refused ("a whole number from 1 to 1024").
using option_parser = std::optional<std::string> (*)(option_target& target, std::string_view value);

// The parsers, one an option (cli/option_parsers.cpp).
namespace option_parsers {
// Plain digits from 1 to max_rate, into the request's rate. "0", "-1" and "44.1" are refused. The
// field also serves --measure, where run_measure hands it to measure_responses, so it isn't tied
// to conversions.
std::optional<std::string> rate(option_target&, std::string_view);
// Takes no value and can't be refused; it has the common signature so that the table can hold one
// type of pointer. With a response whose largest magnitude is at index 120, the output starts at
// sample 120 of the convolution.
std::optional<std::string> align(option_target&, std::string_view);
// Both --level rows point here, and the value picks the rule. The match is exact, so "Peak" is
// refused and the rule stays what it was. A third rule would need a branch here as well as a row
// in the table.
std::optional<std::string> level(option_target&, std::string_view);
// Threads inside one conversion, from 1 to max_threads. Zero is refused, so the default is asked
// for by leaving the option out. Conversions side by side are counted separately, by jobs.
std::optional<std::string> threads(option_target&, std::string_view);
// Clears keep_plans on the command. No option sets it back to true, so it stays off once this has
// been read, wherever on the command line it stands.
std::optional<std::string> no_plan_cache(option_target&, std::string_view);
// Stores the path as text, refusing an empty one, and doesn't open the file, so a missing noise
// isn't noticed while the options are read. The ratio that goes with it comes separately, from
// snr.
std::optional<std::string> noise(option_target&, std::string_view);
// Keeps the ratio or the range as given and draws nothing yet, which is why --seed may come after
// it. By the manual's formula, 20 dB with equal mean squares Ps and Pn gives a gain of sqrt(1 /
// 10^2) = 0.1.
std::optional<std::string> snr(option_target&, std::string_view);
// Keeps seconds, not samples, because the rate may still be unknown: 1.5 s becomes round(1.5 x
// 16000) = 24000 samples at 16000 Hz, then wraps by the noise's length. It also notes that an
// offset was given at all, so that 0 isn't mistaken for the default.
std::optional<std::string> noise_offset(option_target&, std::string_view);
// Takes the full unsigned 64-bit range. One more than the largest value is refused as an overflow
// and doesn't wrap to 0, and "-1" is refused for its sign. Giving 0 is the same as leaving the
// option out.
std::optional<std::string> seed(option_target&, std::string_view);
// Stores the path of an extra output file. Whether it names an input or the main output can't be
// judged here, since those paths may not have been read yet; the check needs the finished command.
std::optional<std::string> early(option_target&, std::string_view);
// Fills a field of its own, so this file can be asked for with or without those of --early and
// --noise-out. Here too the path is only stored, and an empty one is refused.
std::optional<std::string> reverberant(option_target&, std::string_view);
// Stores the path for the noises alone. By the rule in the manual, where the output holds 1000 and
// the reverberant speech 900, this file holds 99, 100 or 101, because each file is truncated by
// itself and the parts needn't add up exactly.
std::optional<std::string> noise_out(option_target&, std::string_view);
// Raises a flag and takes no rate, since the target rate is the speech's own. Beside speech at
// 16000 Hz, a noise of 48000 samples at 48000 Hz becomes round(48000 x 16000 / 48000) = 16000
// samples.
std::optional<std::string> resample(option_target&, std::string_view);
// From 1 to max_rate, in a field apart from that of --rate: one says what raw inputs are, the
// other what the speech is brought to. Setting either leaves the other alone, so both may be given
// with different numbers.
std::optional<std::string> output_rate(option_target&, std::string_view);
// One field with two uses: the conversions' report, or the table of --measure in place of standard
// output. An empty path is refused here, as "--report=" would otherwise send that table to
// standard output without a word.
std::optional<std::string> report(option_target&, std::string_view);
// Asks for the fast arithmetic without promising it: as the manual says, a mix whose error bound
// is too wide is convolved again on the default paths. So the flag being set doesn't tell which
// arithmetic made a given output.
std::optional<std::string> fast(option_target&, std::string_view);
// Serves "-h" as well, since the short name belongs to the same row. It raises the target's flag
// and leaves the command untouched.
std::optional<std::string> help(option_target&, std::string_view);
// Works as help does, with a flag of its own; if both are given both flags are set, and choosing
// between them is left to the reader of the target.
std::optional<std::string> version(option_target&, std::string_view);
// Stores the list's name without checking it; "-" means standard input. The function's address has
// a second use: batch_only_options recognises the row of --batch by it, so another row must not
// share this parser unless it is to be left out of that sentence too.
std::optional<std::string> batch(option_target&, std::string_view);
// From 1 to max_jobs, in the batch part of the command, though the manual lets --simulate use it
// as well. It multiplies with threads: 4 jobs of 2 threads can keep 4 x 2 = 8 threads busy.
std::optional<std::string> jobs(option_target&, std::string_view);
// Sets a flag and looks at no files. According to the manual a line counts as done when its output
// exists together with its early target, if it has one, so a line with one of the two missing is
// converted.
std::optional<std::string> skip_existing(option_target&, std::string_view);
// Both numbers are stored counting from 1, while positions in the list count from 0. With 2/3 and
// seven conversion lines, the positions equal to 1 modulo 3 are 1 and 4, so that machine takes the
// second and the fifth line.
std::optional<std::string> shard(option_target&, std::string_view);
// Writes the mode that forces the display on. It shares one field with no_progress, so if both are
// read the later one stands; with neither, the default depends on whether standard error is a
// terminal.
std::optional<std::string> progress(option_target&, std::string_view);
// Its row has no manual text and so joins the entry that is open above it. That makes the row's
// place matter: it has to come directly after --progress, or manual_entries would pair it with
// some other option.
std::optional<std::string> no_progress(option_target&, std::string_view);
// Bytes, with an optional capital K, M, G or T: "512M" is 512 x 1048576 = 536870912, and "1000" is
// a thousand bytes. Zero, "1.5G" and "4g" are refused, as is a size too large for size_t.
std::optional<std::string> memory(option_target&, std::string_view);
// ---- simulated rooms ----
std::optional<std::string> simulate(option_target&, std::string_view);
// The folder for --simulate, stored as text and not created here. An empty path is refused. It
// isn't the output of a conversion, which is given as a plain path and not by an option.
std::optional<std::string> out(option_target&, std::string_view);
// One number fixes the side and "4:6" leaves it to be drawn between 4 and 6 m. Each of the three
// side parsers marks its own side as given, so a missing one can be told from a default.
std::optional<std::string> room_x(option_target&, std::string_view);
// The same reading as room_x, stored under index 1. The three sides are independent ranges, so a
// fixed width can go with a drawn depth and height.
std::optional<std::string> room_y(option_target&, std::string_view);
// The same under index 2, the height. The index must agree with the order X,Y,Z in which source
// and mic list their numbers.
std::optional<std::string> room_z(option_target&, std::string_view);
std::optional<std::string> rt60(option_target&, std::string_view);
// Stores alpha itself, or a range of it, beside the field of rt60, with the rule saying which one
// counts. An alpha of 0.19 gives beta = sqrt(0.81) = 0.9 on every wall. Only the form is checked
// here, not that it lies in [0, 1].
std::optional<std::string> absorption(option_target&, std::string_view);
// Takes beta directly, unlike the other two wall options, and has no LOW:HIGH form: a single
// number or a range isn't six values and is refused. The order is by axis, the wall at 0 before
// the one opposite.
std::optional<std::string> reflection(option_target&, std::string_view);
// One plain number with no range. It is the c of Sabine's formula, so it alters the walls that
// --rt60 leads to as well as the delays: at 343 m/s a path of 3.43 m takes 10 ms.
std::optional<std::string> sound_speed(option_target&, std::string_view);
// Three numbers such as "1,2,1.5". The field is optional, and leaving it unset is what asks for a
// drawn place, so it must not be filled with a default point.
std::optional<std::string> source(option_target&, std::string_view);
// The centre of the array, not the place of a microphone: with --array the microphones lie around
// it. It is optional in the same way as source, and either of the two may be given while the other
// is drawn.
std::optional<std::string> mic(option_target&, std::string_view);
// Narrows the box for drawn places: with the default 0.5, a side of 4 m leaves 0.5 to 3.5. A
// distance of half the shortest side or more would leave no such box, which can't be seen here,
// before the sides are known.
std::optional<std::string> wall_distance(option_target&, std::string_view);
// The distance is taken in three dimensions: a source at 1,1,1 and a centre at 1.3,1.4,1 are
// sqrt(0.09 + 0.16) = 0.5 m apart and just meet the default. Larger values mean more redrawing
// before a pair fits.
std::optional<std::string> min_distance(option_target&, std::string_view);
// Unlike the options that store a path, this one reads the file of offsets while parsing, so a bad
// file is reported as a refused value. Of the shapes, linear:2:0.1 puts its microphones 0.05 m to
// either side of the centre, before the drawn turn.
std::optional<std::string> array(option_target&, std::string_view);
// Stores seconds; 0.25 at 16000 Hz is 4000 samples. The default can't be filled in here, because
// it is the T60 of a room that hasn't been drawn yet. The limit of 10 s isn't applied by this
// parser.
std::optional<std::string> sim_length(option_target&, std::string_view);
// From 0 to 1048576 reflections. With 0 just the direct path is left, as the other images have at
// least one reflection. A negative number is refused, so having no limit is asked for by leaving
// the option out.
std::optional<std::string> max_order(option_target&, std::string_view);
// Two rows, "on" and "off", share this parser, as with level. Other spellings such as "yes" or "1"
// are refused, and the setting is then left alone.
std::optional<std::string> high_pass(option_target&, std::string_view);
// ---- end of simulated rooms ----
// Room measures and room sets.
std::optional<std::string> measure(option_target&, std::string_view);
// Not to be confused with measure above, which replaces the conversion: this one adds three
// columns to the conversions' report. Being a flag in the recipe, it has no effect on the kind of
// run, and it goes with --report.
std::optional<std::string> measures(option_target&, std::string_view);
// Stores the path of the room set without reading it, so a bad line in the file isn't reported as
// a refused option value. A response of @ or @NAME has nothing to draw from unless this is given.
std::optional<std::string> rooms(option_target&, std::string_view);
// The one repeatable option: each use adds a filter to the recipe's list. With t60_s=0.3:0.6 and
// drr_db=0:10 a response must meet both, and every channel of it must, so more filters can shrink
// the choice but not widen it.
std::optional<std::string> room_filter(option_target&, std::string_view);
// Noise scenes.
std::optional<std::string> noises(option_target&, std::string_view);
// A whole number or a range of them, within 0 to 64. "1:3" gives one, two or three noises, equally
// likely, drawn for each output. Zero is allowed, so a range from 0 leaves some outputs without
// noise.
std::optional<std::string> noise_count(option_target&, std::string_view);
// Reads the same forms as snr, into its own field. As the manual has it, a range is drawn anew for
// each foreground noise, so two of them in one output may differ. It has no say over the
// background kinds.
std::optional<std::string> foreground_snr(option_target&, std::string_view);
// The parser of --snr-of, under another name: one called snr_of would hide the function of that
// name which snr and foreground_snr call. It takes "each" or "total" and leaves the ratios
// themselves alone.
std::optional<std::string> snr_measured_as(option_target&, std::string_view);
// An upper limit, not a fixed length: at 16000 Hz the default of 2 s is 32000 samples, and a
// foreground noise of 20000 samples is used at its full 20000. Zero is refused, since it would
// leave a piece with no samples.
std::optional<std::string> foreground_max(option_target&, std::string_view);
// A file separate from that of --report, so both may be asked for in one run. They differ in their
// lines: this one has a line for each noise added, so an output with three noises has three lines
// and one with none has no line.
std::optional<std::string> noise_report(option_target&, std::string_view);
// The parser of --sample-format, which has three rows, one a format. The choice covers every audio
// file of the run, not just the main output. In f32 a scaled value of 16384 is written as 16384 /
// 32768 = 0.5.
std::optional<std::string> sample_format_of(option_target&, std::string_view);
}  // namespace option_parsers

// One spelling of an option, with what reads it and what describes it. The table fills the fields
// by position, so a new field belongs at the end with a default; one put in between would shift
// the values of the rows. The views point at string literals, which last as long as the program.
struct option_row {
  // With its dashes, as typed. It isn't unique: an option with fixed values, such as --level,
  // repeats it in a row for each value, so a search by name finds the first of them.
  std::string_view name;   // "--level"
  // More than a label: the first space is what makes takes_value true, and the manual's tag prints
  // what follows it. A capital there, as in HZ, is set in italics as a placeholder, and otherwise,
  // as in "peak", in bold. An option with a value therefore needs something after the space.
  std::string_view shown;  // as the user writes it: "--level speech", "--rate HZ"
  // Shown by --help alone and kept apart from the manual's text, which is roff and has its own
  // escapes, so a change in what an option does usually has to be made in both.
  std::string_view help;   // for --help; a line break starts a continuation line
  // Also decides which of the two manual sections the row's entry lands in; within a section the
  // entries keep the table's order.
  option_group group;
  // Rows with the same name carry the same parser, which tells their values apart itself.
  // Batch_only_options also compares this pointer to find the row of --batch.
  option_parser parse;
  // The manual's words (roff) under the option's entry; empty: the row shares the entry of the
  // row above (--no-progress beside --progress).
  std::string_view manual;
  // Empty for the rows that don't name one. When it is set, the manual's tag lists both names and
  // shows no value, so it suits options without a value. A row that needs the field after it, as
  // --room-filter does, has to write an empty one here.
  std::string_view short_name = {};  // "-h"
  // May be given more than once, each value taken in turn (--room-filter).
  bool repeatable = false;
  // An option with a value: "--name VALUE" or "--name=VALUE", given once.
  bool takes_value() const { return shown.find(' ') != std::string_view::npos; }
};

// In the order --help and the manual list them. An option with several values (--level) has a
// row for each, with the same parser.
inline constexpr std::array option_table{
    option_row{"--rate", "--rate HZ",
               "the rate of raw inputs, needed when both inputs are raw and the output is\n"
               "an audio file",
               option_group::conversion, option_parsers::rate,
               "The rate of raw inputs, in frames a second.\n"},
    option_row{"--align", "--align",
               "start the output at the response's direct path (its largest magnitude)\n"
               "instead of its first sample, so that it lines up with the clean speech",
               option_group::conversion, option_parsers::align,
               "Start the output at the response's direct path: the output is the convolution "
               "from index\n"
               ".I p\n"
               "on, where\n"
               ".I p\n"
               "is the first index of the response's largest magnitude (the earliest over its "
               "channels, so\n"
               "that the delays between channels are kept), instead of its first sample.\n"
               "Time\\-aligned labels of the clean speech then fit the output.\n"
               "The scale is still taken over the whole convolution.\n"},
    option_row{"--level", "--level peak",
               "scale the loudest value of the convolution to 32767 (the default)",
               option_group::conversion, option_parsers::level,
               "The largest magnitude of the whole convolution becomes 32767 (the default).\n"},
    option_row{"--level", "--level speech",
               "give the output the speech's root-mean-square level, lowered where that\n"
               "would go past 32767 (standard error says by how much)",
               option_group::conversion, option_parsers::level,
               "The output's root\\-mean\\-square level over its samples (all channels together) "
               "is the\n"
               "speech's, instead.\n"
               "Where that would take a sample past 32767 the gain is lowered until the loudest "
               "sample is\n"
               "32767, and a line on standard error says by how many dB; nothing is ever "
               "clipped.\n"
               "Values are still truncated toward zero, and silence stays silent.\n"},
    option_row{"--threads", "--threads N",
               "let one conversion use N threads, with the same output at every N (default:\n"
               "the cores this process may use; 1 for each line of a batch)",
               option_group::conversion, option_parsers::threads,
               "Let one conversion use up to\n"
               ".I N\n"
               "threads (1 to 1024).\n"
               "The default is the number of cores in the process's CPU affinity for a single "
               "run, and 1 for\n"
               "each line of a batch, where\n"
               ".B \\-\\-jobs\n"
               "fills the cores.\n"
               "The output is byte\\-identical at every\n"
               ".IR N .\n"
               "Runs started side by side that already fill the cores should be given\n"
               ".BR \"\\-\\-threads 1\" .\n"},
    option_row{"--no-plan-cache", "--no-plan-cache",
               "do not keep transform plans between runs (kept in $XDG_CACHE_HOME/tivorna,\n"
               "else ~/.cache/tivorna; TIVORNA_PLAN_CACHE=off does the same)",
               option_group::conversion, option_parsers::no_plan_cache,
               "Do not keep transform plans between runs.\n"
               "A single run otherwise keeps the plan of its transform in\n"
               ".IR $XDG_CACHE_HOME/tivorna ,\n"
               "else\n"
               ".IR ~/.cache/tivorna\n"
               "(folder 0700, files 0600, at most 1 GiB, the least recently used removed first) "
               "and maps it on\n"
               "later runs; a file that does not check (cut short, damaged, of another build, "
               "not private to\n"
               "the user) is never used and is made again, and a folder that cannot be used only "
               "turns the\n"
               "cache off, with no message and the same output.\n"
               ".B TIVORNA_PLAN_CACHE=off\n"
               "in the environment does the same as this option.\n"},
    option_row{"--noise", "--noise FILE",
               "add FILE (raw or audio, mono or one channel per output channel) to the\n"
               "reverberant speech, looped where it is shorter, at the ratio --snr gives",
               option_group::conversion, option_parsers::noise,
               "Add the noise in\n"
               ".I FILE\n"
               "(raw or audio) to the reverberant speech at the ratio\n"
               ".B \\-\\-snr\n"
               "gives, looped where it is shorter than the speech.\n"
               "A mono noise goes to every output channel; one of C channels goes channel by "
               "channel to C\n"
               "output channels; any other pairing is refused (status 1).\n"
               "The level rule then applies to the mix.\n"},
    option_row{"--snr", "--snr DB",
               "the noise's signal-to-noise ratio in dB against the reverberant speech as\n"
               "the output holds it; LOW:HIGH draws it uniformly (see --seed)",
               option_group::conversion, option_parsers::snr,
               "The signal\\-to\\-noise ratio in dB, any real number, against the reverberant "
               "speech as the\n"
               "output holds it: g = sqrt(Ps / (Pn \\(md 10^(snr/10))), Ps and Pn the mean "
               "squares of the\n"
               "output's window of the convolution and of the noise segment over every channel.\n"
               ".I LOW:HIGH\n"
               "draws it uniformly (see\n"
               ".BR \\-\\-seed ).\n"
               "Needed with\n"
               ".BR \\-\\-noise .\n"},
    option_row{"--noise-offset", "--noise-offset SEC",
               "start the noise SEC seconds in, wrapping around (default 0); random\n"
               "draws the start (see --seed)",
               option_group::conversion, option_parsers::noise_offset,
               "The noise segment starts round(SEC \\(mu rate) samples in, modulo the noise's "
               "length (default 0);\n"
               ".B random\n"
               "draws the start uniformly.\n"
               "Only with a noise: a single run refuses it without\n"
               ".BR \\-\\-noise ,\n"
               "a batch where no line has a noise.\n"},
    option_row{"--seed", "--seed N",
               "seed every draw of a conversion with N and its output's path as written\n"
               "(default 0), so that the same bytes come whatever the jobs or shards",
               option_group::conversion, option_parsers::seed,
               "Seed every draw of a conversion (an SNR range, a random offset) with\n"
               ".I N\n"
               "(default 0) and the output's path as written: SplitMix64 from the FNV\\-1a hash "
               "of N's eight\n"
               "bytes, least significant first, and the path's bytes.\n"
               "A batch gives the same bytes whatever its jobs, shards or order of lines.\n"},
    option_row{"--early", "--early FILE",
               "also write FILE: the speech through the response's direct path and next\n"
               "50 ms only, over the output's window and at its scale",
               option_group::conversion, option_parsers::early,
               "Also write the early\\-reverberation target to\n"
               ".IR FILE :\n"
               "the speech through the response from 1 ms before to 50 ms after the direct path "
               "only (the\n"
               "sample counts rounded halves up), over the output's window, at the output's "
               "scale.\n"
               "Where it would pass 32767 the shared scale is lowered and a line on standard "
               "error says by how\n"
               "many dB.\n"
               "It needs a rate, and may name neither an input nor the output.\n"},
    option_row{"--resample", "--resample",
               "bring a response or noise at another rate to the speech's rate (libsoxr,\n"
               "very high quality, linear phase) instead of refusing it",
               option_group::conversion, option_parsers::resample,
               "Bring a response or noise at another rate to the speech's rate with libsoxr\n"
               "(soxr_oneshot, SOXR_VHQ, linear phase, double precision, one thread, on the "
               "samples in 16\\-bit\n"
               "steps), keeping round(K \\(mu r_speech / r_input) samples, instead of refusing "
               "it.\n"},
    option_row{"--output-rate", "--output-rate HZ",
               "bring the speech too to HZ (as --resample, which it implies), so that speech\n"
               "at mixed rates gives outputs at one rate",
               option_group::conversion, option_parsers::output_rate,
               "Bring the speech to\n"
               ".I HZ\n"
               "frames a second as\n"
               ".B \\-\\-resample\n"
               "brings the other inputs (which it implies for the response and noise), before it "
               "is\n"
               "convolved, so that a corpus of speech at mixed rates gives every output at\n"
               ".IR HZ .\n"
               "The output's length, the early window, the noise offset and the report's "
               "direct_path and\n"
               "noise_offset are all counted at\n"
               ".IR HZ .\n"},
    option_row{"--report", "--report FILE",
               "write FILE, tab-separated: each output with its scale, noise gain, SNR,\n"
               "noise offset, lowered level and direct path",
               option_group::conversion, option_parsers::report,
               "Write a tab\\-separated report, atomically: a header, then one line per "
               "conversion written\n"
               "with the columns output, scale, noise_gain, snr_db, noise_offset, "
               "level_lowered_db,\n"
               "direct_path, speech, response, noise and early.\n"},
    option_row{"--fast", "--fast",
               "convolve with the fast arithmetic: every sample within one unit of the exact\n"
               "result mixed and scaled by the same rules, the same bytes on every run, not\n"
               "the defined rounding",
               option_group::conversion, option_parsers::fast,
               "Convolve with the fast arithmetic: every written sample, of the output and of "
               "the early target,\n"
               "is within one unit of the exact integer convolution mixed with the same noise "
               "gain and scaled\n"
               "by the same rule (the gain and the level taken from the fast result), and the "
               "same bytes come\n"
               "out on every run, but not the defined rounding of the default.\n"
               "Where the arithmetic's error bound cannot promise that for the mix as written, "
               "the conversion\n"
               "is convolved again on the default paths.\n"
               "Channels of more than 4194304 samples of full convolution take the block path.\n"},
    // ---- simulated rooms: a response of sim:, or a pool with --simulate ----
    option_row{"--simulate", "--simulate N",
               "write a pool of N simulated rooms into --out DIR (needs --rate and the room\n"
               "options; --seed, --jobs, --threads and --shard as for a batch)",
               option_group::conversion, option_parsers::simulate,
               "Convert nothing: write a pool of\n"
               ".I N\n"
               "rooms drawn from the room options into the folder\n"
               ".BR \\-\\-out\n"
               "gives: room\\-00001.wav ... (32\\-bit float WAV at\n"
               ".BR \\-\\-rate ,\n"
               "which is needed, one channel a microphone) and rooms.tsv, a room set (ROOM, "
               "RESPONSE, WEIGHT 1)\n"
               "with the drawn parameters and the measures t60_s, drr_db and c50_db as further "
               "columns.\n"
               "Room\n"
               ".I k\n"
               "is drawn from\n"
               ".B \\-\\-seed\n"
               "and the key\n"
               ".IR k ,\n"
               "the same whatever\n"
               ".IR N ,\n"
               ".BR \\-\\-jobs ,\n"
               ".B \\-\\-threads\n"
               "or\n"
               ".BR \\-\\-shard ;\n"
               "shard K of N writes rooms\\-K\\-of\\-N.tsv instead.\n"},
    option_row{"--out", "--out DIR", "the pool's folder (made where missing)",
               option_group::conversion, option_parsers::out,
               "The folder of the pool\n"
               ".B \\-\\-simulate\n"
               "writes, made where it is missing.\n"},
    option_row{"--room-x", "--room-x M",
               "a simulated room's side along x in metres, or LOW:HIGH drawn uniformly;\n"
               "a response of sim: simulates the output's own room",
               option_group::conversion, option_parsers::room_x,
               "The simulated room's sides, in metres, or\n"
               ".I LOW:HIGH\n"
               "drawn uniformly; all three are needed.\n"
               "A response of\n"
               ".B sim:\n"
               "(on the command line or a batch line) simulates the output's own room by the "
               "image method,\n"
               "drawn from the conversion's generator after its noise's draws.\n"},
    option_row{"--room-y", "--room-y M", "the side along y", option_group::conversion,
               option_parsers::room_y, "The side along y, as\n.BR \\-\\-room\\-x .\n"},
    option_row{"--room-z", "--room-z M", "the side along z (the height)", option_group::conversion,
               option_parsers::room_z, "The side along z (the height), as\n.BR \\-\\-room\\-x .\n"},
    option_row{"--rt60", "--rt60 S",
               "the walls from a T60 in seconds (or LOW:HIGH) by Sabine's formula",
               option_group::conversion, option_parsers::rt60,
               "Every wall gets beta = sqrt(1 \\- alpha), alpha = 24 ln(10) V / (c S T60) "
               "(Sabine); a T60 that\n"
               "needs alpha above 1 is refused, naming the shortest the largest room allows.\n"},
    option_row{"--absorption", "--absorption A", "every wall's absorption in [0, 1] (or LOW:HIGH)",
               option_group::conversion, option_parsers::absorption,
               "Every wall gets beta = sqrt(1 \\- alpha) for this alpha (or one drawn).\n"},
    option_row{"--reflection", "--reflection BETAS",
               "B1,...,B6: each wall's reflection factor in [0, 1], for x = 0, x = Lx,\n"
               "y = 0, y = Ly, z = 0, z = Lz",
               option_group::conversion, option_parsers::reflection,
               "The reflection factor of each wall, in [0, 1], in the order x = 0, x = Lx, "
               "y = 0, y = Ly,\n"
               "z = 0, z = Lz. One of\n"
               ".BR \\-\\-rt60 ,\n"
               ".B \\-\\-absorption\n"
               "and\n"
               ".B \\-\\-reflection\n"
               "is needed.\n"},
    option_row{"--sound-speed", "--sound-speed C", "the speed of sound in m/s (default 343)",
               option_group::conversion, option_parsers::sound_speed,
               "The speed of sound in metres a second (default 343).\n"},
    option_row{"--source", "--source POINT",
               "the source's place X,Y,Z in metres (default: drawn in the room)",
               option_group::conversion, option_parsers::source,
               "The source's place, in metres, inside the room; drawn where not given.\n"},
    option_row{"--mic", "--mic POINT",
               "the array's centre X,Y,Z in metres (default: drawn in the room)",
               option_group::conversion, option_parsers::mic,
               "The microphone array's centre; drawn where not given.\n"
               "Drawn places lie in the room less\n"
               ".B \\-\\-wall\\-distance\n"
               "on every side, redrawn until source and centre are\n"
               ".B \\-\\-min\\-distance\n"
               "apart and every microphone is in that box; after 1000 tries that output fails "
               "(status 1).\n"},
    option_row{"--wall-distance", "--wall-distance M",
               "how far drawn places keep from the walls (default 0.5)", option_group::conversion,
               option_parsers::wall_distance,
               "Metres drawn places keep from every wall (default 0.5).\n"},
    option_row{"--min-distance", "--min-distance M",
               "how far apart a drawn source and array centre are (default 0.5)",
               option_group::conversion, option_parsers::min_distance,
               "Metres between a drawn source and the array's centre, at least (default 0.5).\n"},
    option_row{"--array", "--array SHAPE",
               "circular:N:R or linear:N:D (metres, in the x-y plane, turned by a drawn\n"
               "angle), or a file of offsets DX DY DZ; one channel a microphone",
               option_group::conversion, option_parsers::array,
               ".I circular:N:R\n"
               "(N microphones on a circle of radius R) or\n"
               ".I linear:N:D\n"
               "(N microphones D apart), centred on the array's centre in the x\\-y plane and "
               "turned about z by a\n"
               "drawn angle; or a file of lines of offsets DX DY DZ in metres, not turned.\n"
               "The response has a channel a microphone (default: one, at the centre).\n"},
    option_row{"--sim-length", "--sim-length SEC",
               "the response's length (default: the drawn room's Sabine T60; at most 10)",
               option_group::conversion, option_parsers::sim_length,
               "The simulated response's length in seconds, at most 10; the default is the "
               "drawn room's Sabine\n"
               "T60 from its walls.\n"},
    option_row{"--max-order", "--max-order K",
               "keep only images of at most K reflections (default: every one in the length)",
               option_group::conversion, option_parsers::max_order,
               "Keep only the images of at most\n"
               ".I K\n"
               "reflections (default: every image that arrives within the length).\n"},
    option_row{"--high-pass", "--high-pass on",
               "high-pass the simulated response at 100 Hz (the default)", option_group::conversion,
               option_parsers::high_pass,
               "The simulated response is high\\-passed at 100 Hz (the default).\n"},
    option_row{"--high-pass", "--high-pass off", "do not", option_group::conversion,
               option_parsers::high_pass, "It is not.\n"},
    // ---- end of simulated rooms ----
    // Room measures and room sets.
    option_row{"--measure", "--measure",
               "convert nothing: write each channel's measures (T60, DRR, C50, ...) of each\n"
               "path given, a response, as a tab-separated table (to --report FILE if given)",
               option_group::conversion, option_parsers::measure,
               "Convert nothing: the paths are responses, and each channel of each gets a line of "
               "a\n"
               "tab\\-separated table after a header, on standard output or in the\n"
               ".B \\-\\-report\n"
               "file: response, channel, rate, samples, direct_path, decay_range_db, t60_s, "
               "t60_fit, edt_s,\n"
               "drr_db, c50_db, d50, c80_db.\n"
               "Only\n"
               ".B \\-\\-rate\n"
               "(needed for a raw response, status 2 without it) and\n"
               ".B \\-\\-report\n"
               "go with it.\n"
               "A response that can't be read gives status 1 with its message, and the others are "
               "still\n"
               "measured.\n"},
    option_row{"--measures", "--measures",
               "add the response's t60_s, drr_db and c50_db (each channel's, joined by ',')\n"
               "to the report's columns",
               option_group::conversion, option_parsers::measures,
               "Add the columns t60_s, drr_db and c50_db to the report, after the others: the "
               "measures of\n"
               "the response each output was made with (as read, before any resampling), each "
               "channel's\n"
               "value joined by ','.\n"
               "Each response is measured once a run.\n"
               "Only with\n"
               ".BR \\-\\-report .\n"},
    option_row{"--rooms", "--rooms FILE",
               "a room set: ROOM, RESPONSE and an optional WEIGHT a line, tab-separated; a\n"
               "response of @ draws a room and one of its responses, @NAME one of room NAME's",
               option_group::conversion, option_parsers::rooms,
               "Draw responses from the room set in\n"
               ".IR FILE :\n"
               "a line per response, tab\\-separated: the room's name, the response's path (from "
               "the current\n"
               "folder) and an optional weight (a finite number > 0, default 1); blank lines and "
               "lines\n"
               "beginning with # are skipped.\n"
               "A response of\n"
               ".B \\(at\n"
               "(on the command line or in a batch line) draws a room in proportion to the sum of "
               "its\n"
               "responses' weights, then one of its responses by weight;\n"
               ".BI \\(at NAME\n"
               "draws a response of room\n"
               ".I NAME\n"
               "by weight.\n"
               "The draws come after the SNR's and the offset's (see\n"
               ".BR \\-\\-seed ),\n"
               "and the report's response column names the response drawn.\n"
               "A bad line (named as FILE:LINE), a draw without a room set or of a room not in it "
               "is refused\n"
               "with status 2 before anything is converted.\n"},
    option_row{
        "--room-filter",
        "--room-filter MEASURE=LOW:HIGH",
        "draw only responses all of whose channels' MEASURE (t60_s, drr_db or c50_db)\n"
        "lie in [LOW, HIGH]; may be given more than once",
        option_group::conversion,
        option_parsers::room_filter,
        "Draw only the responses of the room set all of whose channels'\n"
        ".I MEASURE\n"
        "(t60_s, drr_db or c50_db, as\n"
        ".B \\-\\-measure\n"
        "finds them) lie from\n"
        ".I LOW\n"
        "to\n"
        ".I HIGH\n"
        "(both included); a room left with no response drops out, and filters that leave none are "
        "refused (status 2).\n"
        "May be given more than once: a response passes every filter.\n"
        "Each response is measured once a run.\n",
        {},
        true},
    // Noise scenes.
    option_row{"--noises", "--noises FILE",
               "add noises drawn from FILE, a line each: NAME, PATH, KIND (background,\n"
               "foreground, point-background, point-foreground) and an optional WEIGHT",
               option_group::conversion, option_parsers::noises,
               "Add noises drawn by weight (with replacement) from the list in\n"
               ".IR FILE :\n"
               "a line per noise, tab\\-separated: its name, its path, its kind and an optional "
               "weight (a\n"
               "finite number > 0, default 1); blank lines and lines beginning with # are "
               "skipped.\n"
               "A background noise is looped from a drawn offset over the whole output; a "
               "foreground one is a\n"
               "piece of at most\n"
               ".B \\-\\-foreground\\-max\n"
               "seconds from a drawn offset, added at a drawn start; a point kind is first "
               "convolved with\n"
               "another response drawn from the speech's room of\n"
               ".BR \\-\\-rooms .\n"
               "Needs\n"
               ".BR \\-\\-snr ;\n"
               "not with\n"
               ".BR \\-\\-noise .\n"},
    option_row{"--noise-count", "--noise-count N",
               "how many noises of --noises each output gets (default 1, at most 64);\n"
               "LOW:HIGH draws it",
               option_group::conversion, option_parsers::noise_count,
               "How many noises of\n"
               ".B \\-\\-noises\n"
               "each output gets, 0 to 64 (default 1);\n"
               ".I LOW:HIGH\n"
               "draws it uniformly.\n"},
    option_row{"--foreground-snr", "--foreground-snr DB",
               "the ratio of foreground noises (default: --snr's); LOW:HIGH draws it",
               option_group::conversion, option_parsers::foreground_snr,
               "The signal\\-to\\-noise ratio of the foreground kinds in dB (default: "
               ".BR \\-\\-snr 's);\n"
               ".I LOW:HIGH\n"
               "draws each noise's uniformly.\n"},
    option_row{"--snr-of", "--snr-of each",
               "every noise at its own ratio against the speech (the default)",
               option_group::conversion, option_parsers::snr_measured_as,
               "Every noise of\n"
               ".B \\-\\-noises\n"
               "at its own drawn ratio against the reverberant speech (the default).\n"},
    option_row{"--snr-of", "--snr-of total",
               "the noises keep their ratios to each other, and their sum is at --snr",
               option_group::conversion, option_parsers::snr_measured_as,
               "The noises keep their drawn ratios relative to each other, and one factor brings "
               "their sum to\n"
               "the ratio drawn from\n"
               ".BR \\-\\-snr .\n"},
    option_row{"--foreground-max", "--foreground-max SEC",
               "the longest foreground piece, in seconds (default 2)", option_group::conversion,
               option_parsers::foreground_max,
               "The longest foreground piece: min(N, round(SEC \\(mu rate)) samples of the noise "
               "(default 2).\n"},
    option_row{"--noise-report", "--noise-report FILE",
               "write FILE, tab-separated: a line per noise added to each output",
               option_group::conversion, option_parsers::noise_report,
               "Write a tab\\-separated report of the noises, atomically: a header, then a line "
               "per noise added,\n"
               "with the columns output, index, noise, kind, response, start, offset, snr_db and "
               "gain.\n"},
    option_row{"--sample-format", "--sample-format s16",
               "write every file as 16-bit samples (the default)", option_group::conversion,
               option_parsers::sample_format_of,
               "Write every file (the output and the early target) as 16\\-bit samples, as "
               "always (the default).\n"},
    option_row{"--sample-format", "--sample-format s24",
               "write every file as 24-bit samples (raw s24le, WAV or FLAC)",
               option_group::conversion, option_parsers::sample_format_of,
               "24\\-bit samples: raw s24le, 24\\-bit WAV or FLAC; the peak rule gives 8388607, "
               "by a gain\n"
               "256 times the 16\\-bit scaled value, truncated toward zero.\n"},
    option_row{"--sample-format", "--sample-format f32",
               "write every file as 32-bit floats (raw f32le or WAV): the 16-bit scaled value\n"
               "divided by 32768, not truncated",
               option_group::conversion, option_parsers::sample_format_of,
               "32\\-bit floats: raw f32le or float WAV, the 16\\-bit scaled value divided by "
               "32768, rounded to\n"
               "the nearest float, nothing truncated; refused (status 2) for a FLAC file.\n"},
    option_row{"--reverberant", "--reverberant FILE",
               "also write FILE: the reverberant speech alone, over the output's window\n"
               "and at its scale",
               option_group::conversion, option_parsers::reverberant,
               "Also write the reverberant speech alone to\n"
               ".IR FILE ,\n"
               "over the output's window, at the output's scale, truncated, in the format its "
               "name says and\n"
               "the samples of \\-\\-sample\\-format; with the noise of \\-\\-noise\\-out, "
               "output \\- reverberant \\- noise is\n"
               "\\-1, 0 or 1 at every sample. It may name neither an input nor another output.\n"},
    option_row{"--noise-out", "--noise-out FILE",
               "also write FILE: the sum of the noises alone, over the output's window\n"
               "and at its scale (silence without a noise)",
               option_group::conversion, option_parsers::noise_out,
               "Also write the sum of the noises alone to\n"
               ".IR FILE ,\n"
               "as \\-\\-reverberant writes the speech: silence where the conversion adds no "
               "noise.\n"},
    option_row{"--help", "--help", "print this and exit", option_group::conversion,
               option_parsers::help,
               "Print the usage line and every option, and exit with status 0 (3 where the "
               "printing fails).\n",
               "-h"},
    option_row{"--version", "--version", "print the version and exit", option_group::conversion,
               option_parsers::version,
               "Print the version and exit with status 0 (3 where the printing fails).\n"},
    option_row{"--batch", "--batch LIST", "convert every line of LIST", option_group::batch,
               option_parsers::batch,
               "convert every line of\n"
               ".IR LIST ,\n"
               "or of standard input for\n"
               ".BR \\- .\n"},
    option_row{"--jobs", "--jobs N",
               "run N conversions side by side (default: the cores this process may use)",
               option_group::batch, option_parsers::jobs,
               "conversions side by side; the default is the number of cores the process may run "
               "on.\n"},
    option_row{"--skip-existing", "--skip-existing",
               "skip a line whose output exists, so that a stopped batch resumes",
               option_group::batch, option_parsers::skip_existing,
               "skip every line whose output (and early target, if any) exists, so that a "
               "stopped batch\n"
               "resumes where it was.\n"},
    option_row{"--shard", "--shard K/N",
               "take only the lines at positions K-1 modulo N, so that N machines share LIST",
               option_group::batch, option_parsers::shard,
               "take only the lines at positions\n"
               ".IR K \"\\-1 modulo \" N\n"
               "among the conversion lines, so that\n"
               ".I N\n"
               "machines share one list with no coordination; for example, in a Slurm job "
               "array,\n"
               ".BR \"\\-\\-shard $((SLURM_ARRAY_TASK_ID+1))/$SLURM_ARRAY_TASK_COUNT\" .\n"},
    option_row{"--progress", "--progress",
               "show progress on standard error (the default when it is a terminal)",
               option_group::batch, option_parsers::progress,
               "show, or do not, lines done, rate and time left on standard error; the default "
               "shows it\n"
               "only when standard error is a terminal.\n"},
    option_row{"--no-progress", "--no-progress", "do not", option_group::batch,
               option_parsers::no_progress, ""},
    option_row{"--memory", "--memory SIZE",
               "memory the conversions may use at once, e.g. 8G (default: half of the\n"
               "physical memory, or of this process's control-group limit if lower)",
               option_group::batch, option_parsers::memory,
               "what the conversions may hold at once, with K, M, G or T (powers of 1024); the "
               "default is\n"
               "half of the physical memory, or of the process's control\\-group limit where "
               "lower.\n"
               "Each line's need is estimated from its inputs' sizes; a line starts when it fits "
               "beside those\n"
               "running, in list order, and a line larger than the budget runs alone, as does a "
               "line with an\n"
               "input that is a pipe or a device.\n"
               "A quarter of the budget, at most 512 MiB, keeps plans.\n"},
};

// "--jobs, --skip-existing, --shard, --progress and --memory": the options only a batch takes,
// each entry of the manual once.
std::string batch_only_options();

}  // namespace tivorna

#endif
