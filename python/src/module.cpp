// The module `tivorna`: its functions, its class and their documentation.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "arrays.h"
#include "batch_run.h"
#include "conversion.h"
#include "convert.h"
#include "errors.h"
#include "measure.h"
#include "options.h"
#include "recipe.h"
#include "reverberator.h"
#include "room_options.h"
#include "scene_options.h"
#include "simulate.h"

#ifndef TIVORNA_VERSION
#error "TIVORNA_VERSION must give the version"
#endif

namespace py = pybind11;
using namespace pybind11::literals;

namespace tivorna::python {

namespace {

// The text of help(tivorna). In these raw literals a closing parenthesis followed at once by a
// double quote ends the text, so a documentation line may not hold that pair; line breaks reach
// Python as they stand.
constexpr const char* module_doc = R"(Clean speech as it would sound in a room, on NumPy arrays.

The same conversion as the tivorna command line: the full linear convolution of the speech with
the room's impulse response through a radix-2 transform, scaled (by default so that the largest
magnitude of the whole convolution becomes 32767), truncated toward zero to 16-bit samples, as
many as the speech holds. An int16 result is the same, sample for sample, as the command line's
output for the same inputs.

Arrays have the shape (samples,) or (channels, samples), channel after channel, as torchaudio
holds them (soundfile reads (frames, channels): pass its transpose, .T). Every function releases
the interpreter's lock while it computes, so threads convert side by side.

reverberate(speech, response, ...)   one conversion
Reverberator(response, ...)          one response for many utterances, sharing plans
convert(speech_path, response_path, output_path, ...)   files, as the command line
batch(list_path, ...)                a list of conversions, as the command line's --batch
)";

// pybind11 puts a signature built from the registered names and defaults before this text, so
// defaults that the text repeats (threads, 1) have to be changed together with m.def. The length
// limit under Raises is the one check_convolution_length() enforces.
constexpr const char* reverberate_doc = R"(The speech as heard through the response.

Parameters
----------
speech, response : numpy.ndarray
    Shape (samples,) or (channels, samples). int16 samples are taken as they are; float16,
    float32 and float64 at their full precision, as x * 32768 steps of 16 bits, so that an int16
    array divided by 32768 gives the same result. Floating-point samples must be finite and
    below 2**64 in magnitude. Any strides; other array-likes go through numpy.asarray.
    Channels pair as on the command line: a mono speech through a C-channel response gives C
    channels, a C-channel speech through a mono response C channels, C through C channel by
    channel; any other pairing raises ValueError. At most 1024 channels.
align : bool
    Start the output at the response's direct path (its largest magnitude, the earliest over
    its channels) instead of its first sample.
level : str
    "peak": the largest magnitude of the whole convolution, over every channel and the cut-off
    tail included, becomes 32767. "speech": the output's root-mean-square level equals the
    speech's, over all channels together; where that would take a sample past 32767 the gain is
    lowered until the loudest is 32767, and a tivorna.LevelWarning says by how many dB.
dtype : str or numpy.dtype
    "int16", or "float32" for the same samples divided by 32768.
threads : int
    The threads one conversion may use, 1 to 1024 (default 1, for pipelines that run many
    workers). The result is the same, to the bit, at every count.
noise : numpy.ndarray or None
    A noise to add, taken as the speech is: mono (added to every channel) or as many channels as
    the output. It is looped where shorter than the speech: n[i] = noise[(noise_offset + i) mod
    N]. It is added to the convolution's window y as y + g * n, g = sqrt(Ps / (Pn * 10**(snr /
    10))), Ps and Pn the mean squares of y over the window and of the noise segment over every
    channel, before the level rule, which then applies to the mix. A silent noise adds nothing
    (a tivorna.TivornaWarning says so).
snr : float, (float, float) or None
    The noise's signal-to-noise ratio in dB, any finite number, or a pair (low, high) to draw it
    from uniformly, as the command line's --snr LOW:HIGH; needed with noise.
noise_offset : int or "random"
    Where the noise segment starts, in samples at the conversion's rate, taken modulo the
    noise's length; "random" draws it, as the command line's --noise-offset random.
seed : int
    The seed of the draws, 0 to 2**64 - 1, as --seed.
key : str, bytes, os.PathLike or None
    What the draws are for, in the place of the command line's output path: key=path gives
    exactly the draws, and so the samples, that the command line gives the output path as
    written. Needed where something is drawn, so that every utterance has its own draws
    whichever worker or batch makes it.
rate : int or None
    The speech's rate in frames a second: needed with early=True, for the early window, and
    with the three rates below.
response_rate, noise_rate : int or None
    The response's and the noise's rates, where they are not the speech's: each is brought to
    the conversion's rate by libsoxr, exactly as the command line's --resample brings it.
output_rate : int or None
    As the command line's --output-rate: the speech too is brought to this rate (and the
    response and noise with it); the result, the early window and noise_offset are at it.
info : bool
    Also return a tivorna.ConversionInfo: the command line's report for this call (scale,
    noise_gain, snr_db, noise_offset, level_lowered_db, direct_path), the same values to the
    bit, offsets and direct path at the output's rate.
early : bool
    Also return the early-reverberation target: the speech through the response from
    round(0.001 * rate) samples before its direct path to round(0.050 * rate) after (the
    direct path as align= defines it), over the output's window, at the output's scale; where it
    would pass 32767 the shared scale is lowered, and a tivorna.LevelWarning says by how much.
fast : bool
    The fast arithmetic, as the command line's --fast: every sample within one unit of the
    exact integer convolution scaled by the same rule (the level taken from the fast result),
    the same on every run, but not the defined rounding; where its error bound cannot promise
    that at the level found, the conversion is made again the default way, as it is with a
    noise or early=True.

Returns
-------
numpy.ndarray, or a tuple (output, early) with early=True, (output, [early,] info) with info=True
    A torch tensor speech gives torch tensors (on its device), the same samples; torch is never
    imported by the module itself.
    A new array of as many samples as the speech: of shape (samples,) when both inputs are
    one-dimensional, else (channels, samples), channels as the pairing gives. A silent speech or
    response gives zeros. The same samples as the command line's with --noise, --snr,
    --noise-offset and --early for the same inputs.

Raises
------
ValueError
    A shape, a channel pairing, an option, a sample value that is refused, or inputs longer than
    2**31 - 1 samples of convolution a channel.
TypeError
    An input dtype other than int16 or floating point.
MemoryError
    The conversion's memory could not be had.

Up to 2**20 samples of convolution the result comes from one transform and is the same to the
bit on every run; longer inputs go block by block, within one unit of the exact convolution.
Each call makes its transforms' plans anew: use a Reverberator for many utterances.
)";

// A class gets no generated signature from pybind11, so the call is written out by hand. Its names
// and defaults repeat the argument list given with py::init below and have to be changed together
// with it.
constexpr const char* reverberator_doc = R"(One response, for utterance after utterance.

Reverberator(response, *, align=False, level="peak", dtype="int16", rate=None, early=False,
             fast=False, threads=1, response_rate=None, output_rate=None)

A response at response_rate is brought to the conversion's rate once, when it is made.

Takes the response and the options as reverberate() does and keeps them; calling it on a speech
array, with a noise where one is wanted (r(speech, noise=..., snr=..., noise_offset=...)),
gives exactly what reverberate(speech, response, noise=..., **options) gives. It keeps the plan of
each transform length it meets (the cosines and sines of every angle, the larger part of a
fresh call's cost), so that later utterances of that length cost less.

The response's spectrum is not kept by default: one transform carries speech and response
together (one as the real part, the other as the imaginary part), so the response's share of the
rounding depends on the speech too, and a spectrum computed on its own would change the bits.
With fast=True it is kept, one for each transform length met, so that a later utterance of that
length costs one forward and one inverse transform.

It is read-only once made and may be shared by many threads at once; each call releases the
interpreter's lock. It pickles (response and options; plans are made again), so it can go to
the worker processes of a data loader.
)";

constexpr const char* init_doc = R"(Takes the response and the options: see reverberate().

Raises ValueError, TypeError or MemoryError as reverberate() does.
)";

constexpr const char* call_doc = R"(The speech through this response, with this object's options.

noise, snr, noise_offset, noise_rate, seed, key, info : as for reverberate(), for this
utterance.

The same array (or tuple, with early=True) as reverberate(speech, response, noise=noise,
snr=snr, noise_offset=noise_offset, **options), to the bit. Raises as reverberate() does.
)";

// The Raises section follows raise_file_failure(): trouble with opening, reading, creating or
// writing a file becomes OSError or FileError, and what concerns rates, channels, lengths and
// output formats ValueError. A failure kind added there may need a word here.
constexpr const char* convert_doc =
    R"(Converts files, as `tivorna [options] speech response output` does.

Parameters
----------
speech_path, response_path, output_path : str, bytes or os.PathLike
    The format follows each name: .wav and .flac (any case) are audio files, read and written
    through libsndfile (as are the other formats it reads by their usual names, for inputs);
    any other name is raw, headerless signed 16-bit little-endian mono samples. The output is
    created or replaced: 16-bit WAV or FLAC, or raw samples, channels as the pairing gives.
align, level, fast, threads : as for reverberate().
rate : int or None
    The rate, in frames a second, of raw inputs; needed when both inputs are raw and the output
    an audio file. Inputs at different rates are refused, unless resample=True.
noise, snr, noise_offset, seed, early, resample, report
    As the command line's --noise FILE, --snr DB (a number, or a pair (low, high) to draw from),
    --noise-offset SEC (seconds, or "random"), --seed N, --early FILE, --resample and
    --report FILE: a noise at a ratio, the early-reverberation target, responses and noises at
    other rates, the seed of every draw, and the report.
output_rate : int or None
    As the command line's --output-rate HZ: the speech too is brought to this rate.
rooms, room_filter, measures
    As --rooms FILE, --room-filter MEASURE=LOW:HIGH (a string, or a list of them) and
    --measures: a response_path of "@" or "@NAME" draws from the room set, and the report gains
    the response's t60_s, drr_db and c50_db.
noises, noise_count, foreground_snr, snr_of, foreground_max, noise_report, sample_format
    As --noises FILE, --noise-count (an int or a pair (low, high)), --foreground-snr (a number
    or a pair), --snr-of ("each" or "total"), --foreground-max SEC, --noise-report FILE and
    --sample-format ("s16", "s24" or "f32"): several noises an output, their report, and the
    samples every file is written in.
reverberant, noise_out : path or None
    As --reverberant FILE and --noise-out FILE: the reverberant speech alone and the noises'
    sum alone, over the output's window at its scale (output - reverberant - noise is -1, 0
    or 1 at every sample).

Raises
------
OSError
    A file that could not be opened, read, created or written: its filename is the path
    concerned, its errno the system's (FileNotFoundError, PermissionError, ...). A file that
    could not be decoded, or an output that names an input, raises tivorna.FileError, an OSError
    whose filename is the path and whose message is the reason. After a failure to read, the
    output exists and is empty.
ValueError
    An option, an output name of a format that is not written, a missing rate, channels or rates
    that do not fit together, inputs too long.
MemoryError
    The conversion's memory could not be had.

A notice about an input (a data chunk shorter than its header says) is a tivorna.TivornaWarning;
a gain lowered under level="speech" a tivorna.LevelWarning; where the default arithmetic's
rounding may put samples more than one unit from the exact result (a speech whose spectrum dwarfs
the response's, as a loud DC offset does), a tivorna.AccuracyWarning with the figure.
)";

constexpr const char* batch_doc = R"(Converts every line of a list, as `tivorna --batch LIST` does.

Each line holds the speech, response and output paths, separated by tabs (relative paths from
the current folder), then optionally a noise, its SNR, an early target, the reverberant part and
the noise part (an empty or missing field takes noise=, snr=, early=, reverberant= or
noise_out=); blank lines and lines that begin with # are skipped.
Each output is the same, to the byte, as convert() writes for its line. The whole list is checked before anything is
touched. The conversions run side by side, sharing the plans of their transform lengths; each
output is written beside its place under a temporary name and renamed into it when complete.
A line that fails is named on standard error, as are the bad lines of a refused list, and the
others go on. The interpreter's lock is released while the batch runs.

Parameters
----------
list_path : str, bytes or os.PathLike
    The list; "-" reads it from standard input.
jobs : int or None
    Conversions at once; None for every core this process may use.
skip_existing : bool
    Skip a line whose output exists, so that a batch that was stopped resumes where it was.
align, level, rate, noise, snr, noise_offset, seed, early, resample, report, fast, threads,
output_rate : as for convert(); report holds a line for every line converted, in the list's order.
rooms, room_filter, measures : as for convert(); a line's response of "@" or "@NAME" draws.
noises, noise_count, foreground_snr, snr_of, foreground_max, noise_report, sample_format : as for
    convert(); noise_report holds every line's noises, in the list's order.
reverberant, noise_out : as for convert(), for every line whose seventh or eighth field is empty.

Returns
-------
BatchSummary
    A named tuple (converted, skipped, failed): the lines of each kind.

Raises
------
OSError
    The list could not be read (its filename is the list); a full disk, which stops the batch
    (errno ENOSPC; the outputs already renamed into place are whole).
ValueError
    A refused list (nothing was converted), or an option.
MemoryError
    Memory to check the list could not be had (nothing was converted).
KeyboardInterrupt
    On an interrupt: the lines in hand finish, no other is started, no temporary file is left.
    SIGTERM and SIGHUP, left at their default, do the same, then end the process by the signal.
)";

array_options array_options_from(bool align, const std::string& level, const py::object& dtype,
                                 std::optional<long long> rate = {}, bool early = false,
                                 bool fast = false, int threads = 1,
                                 std::optional<long long> output_rate = {}) {
  // Filled in the order settings, sample type, rate, early. A value that one of the helpers
  // refuses ends the call before reverberate() has looked at an array; a rate left out is held as
  // 0.
  array_options options{settings_from(align, level, fast, threads), sample_type_from(dtype),
                        rate_from(rate), early};
  // Set after the aggregate because the check of an output rate takes the speech's rate beside it:
  // for rate=48000, output_rate=16000 it gets both numbers. reverberate(), the Reverberator's
  // constructor and its unpickling all build their options here, so they accept the same values.
  options.output_rate = output_rate_from(output_rate, options.rate);
  return options;
}

// The recipe's keywords of one array call, beyond the options.
struct recipe_keywords {
  std::optional<long long> noise_rate;
  std::uint64_t seed = 0;
  py::object key;
  bool info = false;
};

py::object reverberate_arrays(const py::object& speech, const py::object& response, bool align,
                              const std::string& level, const py::object& dtype,
                              const py::object& noise, const py::object& snr,
                              const py::object& noise_offset, std::optional<long long> rate,
                              bool early, bool fast, int threads, std::uint64_t seed,
                              const py::object& key, std::optional<long long> response_rate,
                              std::optional<long long> noise_rate,
                              std::optional<long long> output_rate, bool info) {
  const array_options options =
      array_options_from(align, level, dtype, rate, early, fast, threads, output_rate);
  const input_array taken_speech = take_input(speech, "speech");
  const input_array taken_response = take_input(response, "response");
  // The noise has to be taken before call_from(), since whether a key is needed depends on it:
  // snr=(0, 20) without key= is refused there, while snr=10 with a fixed offset passes.
  const std::optional<array_noise> taken_noise = noise_from(noise, snr, noise_offset, noise_rate);
  const array_call call = call_from(seed, key, info, taken_noise);
  // Placed before response_sound() and any resampling, so that a pair too long is refused at the
  // cost of adding two numbers: 160000 frames with 8000 make 167999 samples a channel.
  check_convolution_length(taken_speech.view.frames, taken_response.view.frames);
  // The array first becomes the core's samples at its own rate, then those are brought to the
  // conversion's rate. Without response_rate the response counts as being at the speech's rate.
  const sound response_samples =
      response_at_rate(response_sound(taken_response), response_rate, options);
  // The two null pointers mean no shared plan cache and no kept fast convolvers, which is what
  // sets this call apart from a Reverberator's. The response's dimension goes beside its samples
  // because it shapes the result: a (1, 8000) response with a (16000,) speech gives (1, 16000), an
  // (8000,) response gives (16000,).
  return reverberate_input(taken_speech, response_samples, taken_response.view.two_dimensional,
                           options, nullptr, taken_noise, nullptr, call);
}

// The report's fields of one array call (info=True): a named tuple, read-only and picklable, so
// that a DataLoader's workers can hand it back.
void add_conversion_info(py::module_& m) {
  // A named tuple can be read by name or unpacked by position, so the order of the fields is part
  // of the interface.
  py::object info = py::module_::import("collections")
                        .attr("namedtuple")("ConversionInfo",
                                            "scale noise_gain snr_db noise_offset "
                                            "level_lowered_db direct_path");
  // Pickle stores a class as its module and name and looks both up when loading. namedtuple()
  // would take the module from whichever Python frame is calling, so it is set here; the attribute
  // added below is where the lookup ends.
  info.attr("__module__") = "tivorna";
  info.attr("__doc__") =
      "The command line's report for one array call (info=True): scale, noise_gain, snr_db (None "
      "without a noise), noise_offset (the noise segment's start, in samples at the output's "
      "rate), level_lowered_db and direct_path (at the output's rate), the same values to the bit.";
  m.attr("ConversionInfo") = info;
}

// OSError shows "[Errno None] ..." for a filename without an errno; this one shows its words.
void add_file_error(py::module_& m) {
  // PyErr_NewExceptionWithDoc returns a new reference, which reinterpret_steal takes over without
  // adding another; borrowing it would leak one. With OSError as the base, except OSError catches
  // it, and three arguments fill errno, strerror and filename.
  const py::object file_error = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "tivorna.FileError",
      "An OSError without an errno: a file that could not be decoded, or an output that names "
      "an input. filename is the path concerned, strerror the whole message.",
      PyExc_OSError, nullptr));
  // is_method makes the function bind like one written in the class, so the instance arrives as
  // self.
  file_error.attr("__str__") =
      py::cpp_function([](const py::object& self) { return py::str(self.attr("strerror")); },
                       py::is_method(file_error), "The message: strerror.");
  m.attr("FileError") = file_error;
}

py::object add_batch_summary(py::module_& m) {
  // Made once, when batch is registered, and returned so that the binding can hold the type and
  // hand it to convert_batch().
  py::object summary = py::module_::import("collections")
                           .attr("namedtuple")("BatchSummary", "converted skipped failed");
  summary.attr("__module__") = "tivorna";
  summary.attr("__doc__") = "What became of a batch's lines: converted, skipped, failed.";
  m.attr("BatchSummary") = summary;
  return summary;
}

void add_warnings(py::module_& m) {
  // Derived from UserWarning, which Python shows by default, and held in a local because the two
  // categories below take it as their base: one filter on TivornaWarning covers all three.
  const py::object base = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "tivorna.TivornaWarning", "A notice about a conversion that went on.", PyExc_UserWarning,
      nullptr));
  m.attr("TivornaWarning") = base;
  // warn_lowered_gain() and warn_lowered_for_early() both look this category up by its attribute
  // name when they warn; under another name the lookup would raise AttributeError instead.
  m.attr("LevelWarning") = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "tivorna.LevelWarning",
      "level=\"speech\" lowered the gain so that the loudest sample is 32767.", base.ptr(),
      nullptr));
  m.attr("AccuracyWarning") = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "tivorna.AccuracyWarning",
      "The default arithmetic's rounding may put samples more than one unit from the exact "
      "result (the speech's spectrum dwarfs the response's); fast=True keeps every sample "
      "within one unit.",
      base.ptr(), nullptr));
}

// Reverberator.__new__(Reverberator) makes an object that __init__ never filled, whose storage
// pybind11 would hand the methods as it is; it notes, for each object, whether it was made.
const reverberator& initialised(py::handle self) {
  // Tested first because the cast that follows takes the object's memory for a pybind11 instance,
  // which an object of another type need not be.
  if (!py::isinstance<reverberator>(self)) throw py::type_error("not a Reverberator");
  auto* object = reinterpret_cast<py::detail::instance*>(self.ptr());
  // An instance keeps a value pointer and a holder for its bound C++ type; this finds those of
  // reverberator. They have their place even in an object made by __new__ alone, with the holder
  // marked as not constructed.
  const py::detail::value_and_holder made =
      object->get_value_and_holder(py::detail::get_type_info(typeid(reverberator)));
  // Without a constructed holder there is no reverberator behind the value pointer, and the
  // dereference below must not be reached. Callers pass a plain handle, so that this test runs
  // before anything is read from the object.
  if (!made.holder_constructed())
    throw py::type_error(
        "this Reverberator was never initialised: make it as Reverberator(response, ...)");
  return *made.value_ptr<reverberator>();
}

py::tuple reverberator_state(py::handle self) {
  // The state has ten items, read back by position in reverberator_from_state(): 0 response, 1
  // align, 2 level, 3 dtype, 4 rate, 5 early, 6 fast, 7 threads, 8 output rate, 9 response rate. A
  // new item belongs at the end, so that shorter states stay readable.
  const reverberator& r = initialised(self);
  // With rate=48000 and output_rate=16000 the kept response is at 16000. The state then holds
  // 48000 for the speech and 16000 for both the output and the response, so loading does not
  // resample the response a second time.
  const array_options& o = r.options();
  // Inside, 0 marks a rate not given; in the state it is None, which loads as an empty optional
  // and so takes the path of a keyword left out. Both branches name py::object because a
  // conditional expression needs one common type.
  const auto rate_or_none = [](int rate) {
    return rate == 0 ? py::object(py::none()) : py::object(py::int_(rate));
  };
  // The response is kept at the conversion's rate: its rate is that one.
  return py::make_tuple(r.response_array(), o.settings.align, level_name(o.settings.level),
                        sample_type_name(o.output), rate_or_none(o.rate), o.early, o.settings.fast,
                        o.settings.threads, rate_or_none(o.output_rate),
                        rate_or_none(conversion_rate(o)));
}

// The plan cache cannot move, so neither can a reverberator: it is made where it stays.
std::unique_ptr<reverberator> reverberator_from_state(const py::tuple& state) {
  // Six items: a state from before the fast arithmetic; seven: from before threads; eight: from
  // before output and response rates.
  if (state.size() < 6 || state.size() > 10 || state.size() == 9)
    throw std::runtime_error("not the state of a Reverberator");
  // Items past the sixth are read where the state has them, and the keyword's default stands in
  // otherwise: six items give fast=False, threads=1 and no output or response rate. The two rates
  // come as a pair, at places 8 and 9, so a state of nine items is refused above.
  const bool fast = state.size() >= 7 && state[6].cast<bool>();
  const int threads = state.size() >= 8 ? state[7].cast<int>() : 1;
  // Gives an empty optional both for a place past the end and for a stored None, which the
  // optional caster of pybind11/stl.h reads as empty.
  const auto rate_at = [&state](std::size_t i) {
    return state.size() > i ? state[i].cast<std::optional<long long>>()
                            : std::optional<long long>();
  };
  // The stored values pass through array_options_from() again, so an unpickled object meets the
  // same checks as one made by a call. What is handed to pybind11 is the pointer; the object stays
  // where make_unique built it.
  return std::make_unique<reverberator>(
      state[0].cast<py::array>(),
      array_options_from(state[1].cast<bool>(), state[2].cast<std::string>(), state[3],
                         state[4].cast<std::optional<long long>>(), state[5].cast<bool>(), fast,
                         threads, rate_at(8)),
      rate_at(9));
}

// Every array goes through NumPy: without it each call would fail on its dtype, in words that
// hide the cause. Said once, at import: the module's initialisation turns a C++ exception into
// an ImportError of its words.
void require_numpy() {
  try {
    py::module_::import("numpy");
  } catch (py::error_already_set& missing) {
    // ModuleNotFoundError matches too, being an ImportError. Anything else, such as a
    // KeyboardInterrupt during the import, goes on unchanged, since advice to install NumPy would
    // mislead there.
    if (!missing.matches(PyExc_ImportError)) throw;
    // The interpreter is named because a machine may have several, with NumPy installed for
    // another of them.
    const std::string interpreter = py::str(py::module_::import("sys").attr("executable"));
    throw std::runtime_error("tivorna needs NumPy, which this interpreter (" + interpreter +
                             ") cannot import: install it (pip install numpy; Debian: "
                             "python3-numpy)");
  }
}

}  // namespace

}  // namespace tivorna::python

// Runs on import. The name must be that of the extension module's file, and it is the one
// errors.cpp imports to find FileError and the warning categories.
PYBIND11_MODULE(tivorna, m) {
  using namespace tivorna::python;
  require_numpy();
  m.doc() = module_doc;
  m.attr("__version__") = TIVORNA_VERSION;
  m.attr("__license__") = "MIT";
  // The exception and warning types are looked up by name when one is raised or issued, not held
  // in C++ variables, so each of these calls must leave its attributes on the module.
  add_file_error(m);
  add_warnings(m);
  add_measure(m);
  add_simulation(m);  // simulate_room, RoomSampler

  add_conversion_info(m);

  // pybind11 pairs these names with the parameters of reverberate_arrays() by position, so the
  // list has to keep that function's order: response_rate and noise_rate swapped would compile and
  // trade values. A negative seed fits no std::uint64_t and is refused with a TypeError before the
  // function runs.
  m.def("reverberate", &reverberate_arrays, reverberate_doc, "speech"_a, "response"_a,
        py::kw_only(), "align"_a = false, "level"_a = "peak", "dtype"_a = "int16",
        "noise"_a = py::none(), "snr"_a = py::none(), "noise_offset"_a = 0, "rate"_a = py::none(),
        "early"_a = false, "fast"_a = false, "threads"_a = 1, "seed"_a = 0, "key"_a = py::none(),
        "response_rate"_a = py::none(), "noise_rate"_a = py::none(), "output_rate"_a = py::none(),
        "info"_a = false);

  // No holder is named, so pybind11 uses std::unique_ptr, which the constructor and the unpickling
  // both return. The properties have no setters, so the options stay as they were checked when the
  // object was made.
  py::class_<reverberator>(m, "Reverberator", reverberator_doc)
      .def(py::init([](const py::object& response, bool align, const std::string& level,
                       const py::object& dtype, std::optional<long long> rate, bool early,
                       bool fast, int threads, std::optional<long long> response_rate,
                       std::optional<long long> output_rate) {
             // The response's rate is passed apart from the options because it matters only while
             // the response is brought to the conversion's rate, once, here.
             return std::make_unique<reverberator>(
                 response,
                 array_options_from(align, level, dtype, rate, early, fast, threads, output_rate),
                 response_rate);
           }),
           init_doc, "response"_a, py::kw_only(), "align"_a = false, "level"_a = "peak",
           "dtype"_a = "int16", "rate"_a = py::none(), "early"_a = false, "fast"_a = false,
           "threads"_a = 1, "response_rate"_a = py::none(), "output_rate"_a = py::none())
      .def(
          "__call__",
          [](py::handle self, const py::object& speech, const py::object& noise,
             const py::object& snr, const py::object& noise_offset,
             std::optional<long long> noise_rate, std::uint64_t seed, const py::object& key,
             bool info) {
            const reverberator& r = initialised(self);
            const std::optional<array_noise> taken =
                noise_from(noise, snr, noise_offset, noise_rate);
            // The noise goes both to the conversion and to call_from(), which decides from it
            // whether a key is required. What belongs to one utterance travels as arguments to a
            // const object, so threads that share it do not see each other's noise or key.
            return r(speech, taken, call_from(seed, key, info, taken));
          },
          call_doc, "speech"_a, py::kw_only(), "noise"_a = py::none(), "snr"_a = py::none(),
          "noise_offset"_a = 0, "noise_rate"_a = py::none(), "seed"_a = 0, "key"_a = py::none(),
          "info"_a = false)
      .def_property_readonly(
          "output_rate",
          [](py::handle self) {
            // 0 is the stored mark of no output rate; Python sees None, so that the value can be
            // passed back as the keyword it came from.
            const int rate = initialised(self).options().output_rate;
            return rate == 0 ? py::object(py::none()) : py::object(py::int_(rate));
          },
          "The rate every speech is brought to, or None for its own.")
      .def_property_readonly(
          "align", [](py::handle self) { return initialised(self).options().settings.align; },
          "Whether outputs start at the response's direct path.")
      .def_property_readonly(
          "level",
          [](py::handle self) { return level_name(initialised(self).options().settings.level); },
          "The level rule: \"peak\" or \"speech\".")
      .def_property_readonly(
          "rate",
          [](py::handle self) {
            const reverberator& r = initialised(self);
            return r.options().rate == 0 ? py::object(py::none())
                                         : py::object(py::int_(r.options().rate));
          },
          "The speech's rate given, or None.")
      .def_property_readonly(
          "early", [](py::handle self) { return initialised(self).options().early; },
          "Whether calls return the early target too.")
      .def_property_readonly(
          "fast", [](const reverberator& r) { return r.options().settings.fast; },
          "Whether it takes the fast arithmetic.")
      .def_property_readonly(
          "threads", [](const reverberator& r) { return r.options().settings.threads; },
          "The threads each conversion may use.")
      .def_property_readonly(
          "dtype",
          [](py::handle self) {
            // Gives a numpy.dtype made from the name that the pickled state also stores; for the
            // default, r.dtype == "int16" holds.
            return py::dtype(sample_type_name(initialised(self).options().output));
          },
          "The dtype of the arrays returned: int16 or float32.")
      .def(py::pickle(&reverberator_state, &reverberator_from_state),
           "Made again from the response and the options that __getstate__ gave.");

  // The keywords become one recipe, the settings and the raw inputs' rate join it in a
  // file_request, and convert_paths() does the rest, the release of the lock included.
  // noise_offset is in seconds here and in samples in reverberate(): 0.5 here is 8000 there at
  // 16000 Hz. Python gets None back, as the results are files.
  m.def(
      "convert",
      [](const py::object& speech_path, const py::object& response_path,
         const py::object& output_path, bool align, const std::string& level,
         std::optional<long long> rate, const py::object& noise, const py::object& snr,
         const py::object& noise_offset, std::uint64_t seed, const py::object& early, bool resample,
         const py::object& report, bool fast, int threads, const py::object& rooms,
         const py::object& room_filter, bool measures, const py::object& noises,
         const py::object& noise_count, const py::object& foreground_snr, const std::string& snr_of,
         double foreground_max, const py::object& noise_report, const std::string& sample_format,
         std::optional<long long> output_rate, const py::object& reverberant,
         const py::object& noise_out) {
        // Built from the inside out: recipe_from() makes the recipe, with_room_options() adds the
        // room set, its filter and the measures, and with_scene_options() the several noises and
        // the sample format.
        tivorna::conversion_recipe recipe = with_scene_options(
            with_room_options(recipe_from(noise, snr, noise_offset, seed, early, resample, report),
                              rooms, room_filter, measures),
            noises, noise_count, foreground_snr, snr_of, foreground_max, noise_report,
            sample_format);
        // Checked as a rate on its own, where arrays go through output_rate_from(): an audio file
        // carries its own rate, so there may be no rate= to hold against this one.
        recipe.output_rate = rate_from(output_rate);
        // Changes the recipe in place, unlike the two wrappers above, whose result is used.
        with_parts(recipe, reverberant, noise_out);
        // The recipe is moved into the request, so nothing may read it after this statement.
        convert_paths(speech_path, response_path, output_path,
                      base_request(settings_from(align, level, fast, threads), rate_from(rate),
                                   std::move(recipe)));
      },
      convert_doc, "speech_path"_a, "response_path"_a, "output_path"_a, py::kw_only(),
      "align"_a = false, "level"_a = "peak", "rate"_a = py::none(), "noise"_a = py::none(),
      "snr"_a = py::none(), "noise_offset"_a = 0.0, "seed"_a = 0, "early"_a = py::none(),
      "resample"_a = false, "report"_a = py::none(), "fast"_a = false, "threads"_a = 1,
      "rooms"_a = py::none(), "room_filter"_a = py::none(), "measures"_a = false,
      "noises"_a = py::none(), "noise_count"_a = 1, "foreground_snr"_a = py::none(),
      "snr_of"_a = "each", "foreground_max"_a = 2.0, "noise_report"_a = py::none(),
      "sample_format"_a = "s16", "output_rate"_a = py::none(), "reverberant"_a = py::none(),
      "noise_out"_a = py::none());

  // The BatchSummary type is created along with this lambda, whose capture keeps a reference to
  // it. list_path, jobs and skip_existing stand before kw_only() and may be given by position, as
  // in batch("list.tsv", 4, True); the options after it may not.
  m.def(
      "batch",
      [summary = add_batch_summary(m)](
          const py::object& list_path, std::optional<int> jobs, bool skip_existing, bool align,
          const std::string& level, std::optional<long long> rate, const py::object& noise,
          const py::object& snr, const py::object& noise_offset, std::uint64_t seed,
          const py::object& early, bool resample, const py::object& report, bool fast, int threads,
          const py::object& rooms, const py::object& room_filter, bool measures,
          const py::object& noises, const py::object& noise_count, const py::object& foreground_snr,
          const std::string& snr_of, double foreground_max, const py::object& noise_report,
          const std::string& sample_format, std::optional<long long> output_rate,
          const py::object& reverberant, const py::object& noise_out) {
        // The same steps as in convert, so that a line of a list follows the same rules; a keyword
        // added to one belongs in the other too. This recipe serves the whole list, and a line's
        // own fields take precedence where they are filled.
        tivorna::conversion_recipe recipe = with_scene_options(
            with_room_options(recipe_from(noise, snr, noise_offset, seed, early, resample, report),
                              rooms, room_filter, measures),
            noises, noise_count, foreground_snr, snr_of, foreground_max, noise_report,
            sample_format);
        recipe.output_rate = rate_from(output_rate);
        with_parts(recipe, reverberant, noise_out);
        // The braces fill the batch's request in the order list, jobs, skip_existing, base
        // request, and the recipe is moved into the last. jobs stays an optional, so that None
        // reaches convert_batch() as no choice made and not as a number.
        return convert_batch({list_path, jobs, skip_existing,
                              base_request(settings_from(align, level, fast, threads),
                                           rate_from(rate), std::move(recipe))},
                             summary);
      },
      batch_doc, "list_path"_a, "jobs"_a = py::none(), "skip_existing"_a = false, py::kw_only(),
      "align"_a = false, "level"_a = "peak", "rate"_a = py::none(), "noise"_a = py::none(),
      "snr"_a = py::none(), "noise_offset"_a = 0.0, "seed"_a = 0, "early"_a = py::none(),
      "resample"_a = false, "report"_a = py::none(), "fast"_a = false, "threads"_a = 1,
      "rooms"_a = py::none(), "room_filter"_a = py::none(), "measures"_a = false,
      "noises"_a = py::none(), "noise_count"_a = 1, "foreground_snr"_a = py::none(),
      "snr_of"_a = "each", "foreground_max"_a = 2.0, "noise_report"_a = py::none(),
      "sample_format"_a = "s16", "output_rate"_a = py::none(), "reverberant"_a = py::none(),
      "noise_out"_a = py::none());
}
