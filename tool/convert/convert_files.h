// One conversion from files to files, by their names: the path layer every front end calls,
// around the conversion of opened files (core/convert_opened.h). It prints nothing; what went
// wrong comes back as values, in the order it happened.
#ifndef TIVORNA_CONVERT_CONVERT_FILES_H
#define TIVORNA_CONVERT_CONVERT_FILES_H

#include <optional>

#include "convert/convert_opened.h"
#include "convert/file_request.h"
#include "core/failure.h"
#include "core/plan_cache.h"

namespace tivorna {

// What the output's name and the rate given refuse (a format not written, no rate for an audio
// output, a rate its format can't hold), before any file is touched.
std::optional<failure> refused_output_name(const file_request& request);

// Checks what can be checked from the names, refuses an output that names an input, opens both
// inputs (an input that can't be opened is reported and the other is still tried), then creates
// the output, empty, before anything is read: scripts find it there whatever happens next. Then
// reads, converts and writes; after a failure the output is left empty. Plans come from plans
// where one is given.
file_report convert_files(const file_request& request, plan_cache* plans = nullptr);

// The parts written apart (--reverberant, --noise-out) as the names alone refuse them: a format
// that is not written, an audio one with no rate, an input's file, another of the outputs.
std::optional<failure> refused_parts(const file_request& request);

// The same conversion into an output the caller has created and opened (a temporary file that
// it renames into place once whole, say); request.output is the name the output goes by, in
// the name checks and in failures. output is closed here; a failed close is a failed write.
// The early target, where the request has one, goes into early the same way, and the parts
// written apart (--reverberant, --noise-out) into reverberant and noise_out.
file_report convert_files_into(const file_request& request, file_ptr output,
                               plan_cache* plans = nullptr, file_ptr early = nullptr,
                               file_ptr reverberant = nullptr, file_ptr noise_out = nullptr);

}  // namespace tivorna

#endif
