// What a batch is asked to do: the list, how to run it, and the settings of every line.
#ifndef TIVORNA_BATCH_BATCH_REQUEST_H
#define TIVORNA_BATCH_BATCH_REQUEST_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/convert_files.h"
#include "core/reverberate.h"

namespace tivorna {

enum class progress_mode { automatic, shown, hidden };

// The augmentation recipe's options, as the command line gives them: for a batch, what a line
// that leaves a field empty takes.
struct recipe_options {
  std::string noise;  // empty: none
  std::optional<snr_choice> snr;
  noise_offset_choice noise_offset;
  std::string early;  // empty: none
  std::uint64_t seed = 0;
  bool resample = false;
  std::string report;  // empty: none
};

// The request of one conversion with the recipe's options (noise, SNR, early target given
// apart, as a list line may give its own).
file_request recipe_request(std::string speech, std::string response, std::string output,
                            const conversion_settings& settings, int rate,
                            const recipe_options& recipe, const std::string& noise,
                            std::optional<snr_choice> snr, const std::string& early);

struct batch_request {
  std::string list;  // the list's path, or "-" for standard input
  conversion_settings settings;
  int rate = 0;  // the rate of raw inputs; 0 when none was given
  int jobs = 0;  // 0: as many as the cores this process may use
  bool skip_existing = false;
  int shard = 1;  // this process takes the lines at positions shard - 1 modulo shards
  int shards = 1;
  progress_mode progress = progress_mode::automatic;
  std::size_t memory_budget = 0;  // bytes; 0: half of the physical memory
  recipe_options recipe;
};

}  // namespace tivorna

#endif
