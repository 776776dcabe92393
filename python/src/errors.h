// The core's failures and notices as Python's exceptions and warnings.
#ifndef TIVORNA_PYTHON_ERRORS_H
#define TIVORNA_PYTHON_ERRORS_H

#include <pybind11/pybind11.h>

#include <string>

#include "core/failure.h"

namespace tivorna::python {

namespace py = pybind11;

// A failure of a conversion of arrays: ValueError for a channel pairing or a length, MemoryError.
[[noreturn]] void raise_array_failure(const failure& f);

// A failure of a conversion of files: OSError with the path (and errno where the system gave
// one) for what went wrong with a file, ValueError for names, options, channels and rates that
// do not fit, MemoryError.
[[noreturn]] void raise_file_failure(const failure& f);

// MemoryError, for a conversion whose memory could not be had.
[[noreturn]] void raise_memory_error();

// The refusal of a convolution longer than the core's counts allow, before anything is copied.
void check_convolution_length(std::size_t speech_frames, std::size_t response_frames);

// Warnings of the module's own categories, which callers may filter: TivornaWarning for a notice
// about an input, LevelWarning (one of them) for a gain lowered to stay within 16 bits.
void warn_notice(const std::string& text);
void warn_lowered_gain(double lowered_db);
void warn_lowered_for_early(double lowered_db, bool early_target = true);
// AccuracyWarning, where the default arithmetic's estimated error passes one unit.
void warn_accuracy(double error_units);

}  // namespace tivorna::python

#endif
