/*
 * Convolves a speech with a response, channel pair by channel pair, by one large transform, by
 * blocks, or by the fast arithmetic. convolve_every_channel chooses between fast and exact, and
 * convolved_by_pairs walks the pairs for both. On the exact side convolve_channel chooses one
 * transform or blocks from the length, and the kind of blocks from the sample type. A silent pair
 * skips the arithmetic and gives an empty result, which is_silent recognises.
 */
#include "core/convolution.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/fast_response.h"
#include "io/large_vector.h"
#include "spectral/blocks.h"
#include "spectral/fast.h"
#include "spectral/radix2.h"
#include "spectral/threads.h"

namespace tivorna {

namespace {

// Where the exact paths take their plans from, and the threads they run on.
struct convolution_means {
  // All three are borrowed. plans is asked first, then kept, and with both null a plan is made for
  // the one call; team must not be null.
  plan_cache* plans = nullptr;
  const plan_source* kept = nullptr;
  spectral::thread_team* team = nullptr;
};

std::vector<double> convolve_in_one_transform(const std::vector<double>& x,
                                              const std::vector<double>& h,
                                              const convolution_means& means) {
  const int x_count = static_cast<int>(x.size());
  const int h_count = static_cast<int>(h.size());
  // A transform wraps round at its size, so it must hold all x + h - 1 values. Counts of 6 and 4
  // give 9 values and a size of 16, and the resize at the end leaves those 9.
  const int size = spectral::next_pow2(x_count + h_count - 1);
  std::vector<double> full;
  if (means.plans != nullptr) {
    const auto plan = means.plans->plan_for(size);
    full = spectral::fft_convolve(*plan, x.data(), x_count, h.data(), h_count, *means.team);
  } else if (means.kept != nullptr) {
    const std::unique_ptr<held_plan> plan =
        (*means.kept)(size, spectral::plan_form::compact, *means.team);
    full = spectral::fft_convolve(plan->plan(), x.data(), x_count, h.data(), h_count, *means.team);
  } else {
    const spectral::fft_plan plan =
        spectral::make_fft_plan(size, spectral::plan_form::compact, *means.team);
    full = spectral::fft_convolve(plan, x.data(), x_count, h.data(), h_count, *means.team);
  }
  full.resize(x.size() + h.size() - 1);
  return full;
}

struct channel_pair {
  int speech;
  int response;
};

// The sound must hold 16-bit samples, or std::get throws, so callers check the type first.
// Channels lie one after another: channel 1 of a sound of 100 frames starts at sample 100.
const std::int16_t* channel_samples(const sound& s, int channel) {
  return std::get<std::vector<std::int16_t>>(s.samples).data() +
         static_cast<std::size_t>(channel) * s.frames();
}

// Each member of the team holds frames of its own on the block path (16 bytes a point of the
// block transform, twice that with a partitioned response): where they can't be had, the team
// halves, down to the caller alone, as a helper the system won't start is one fewer. The bytes
// stay those of any thread count. The memory fails as the convolution starts, before any value
// is written, so it starts again whole.
template <class Convolve>
void with_the_helpers_memory_allows(spectral::thread_team& team, Convolve convolve) {
  try {
    convolve(team);
    return;
  } catch (const std::bad_alloc&) {
    if (team.size() == 1) throw;
  }
  // A team of 8 is followed by 4, 2 and 1, a team of 3 by 1 alone, and a failure with one thread
  // goes to the caller. The smaller team is made inside the try, so a shortage while making it
  // also halves the count.
  for (int threads = team.size() / 2;; threads /= 2) {
    try {
      spectral::thread_team fewer(threads);
      convolve(fewer);
      return;
    } catch (const std::bad_alloc&) {
      if (threads <= 1) throw;
    }
  }
}

block_floats convolve_samples_by_blocks(const sound& speech, const sound& response,
                                        channel_pair pair, spectral::thread_team& team) {
  const std::size_t speech_count = speech.frames();
  const std::size_t response_count = response.frames();
  block_floats values;
  // The result's own array is taken outside the retries, since fewer threads would not make it
  // smaller.
  reserve_large(values, speech_count + response_count - 1);
  values.resize(speech_count + response_count - 1);
  with_the_helpers_memory_allows(team, [&](spectral::thread_team& members) {
    spectral::fft_convolve_samples(channel_samples(speech, pair.speech),
                                   static_cast<int>(speech_count),
                                   channel_samples(response, pair.response),
                                   static_cast<int>(response_count), values.data(), members);
  });
  return values;
}

// The convolution grows over the speech's values in one array: 8 bytes a sample.
std::vector<double> convolve_values_by_blocks(const sound& speech, const sound& response,
                                              channel_pair pair, spectral::thread_team& team) {
  const std::size_t speech_count = speech.frames();
  const std::vector<double> h = channel_values(response, pair.response);
  std::vector<double> values;
  // Room for the whole result is reserved before the speech is copied in. The second resize then
  // adds a zeroed tail without moving the array, which would need old and new in memory together.
  reserve_large(values, speech_count + h.size() - 1);
  values.resize(speech_count);
  copy_channel(speech, pair.speech, values.data());
  values.resize(speech_count + h.size() - 1);
  with_the_helpers_memory_allows(team, [&](spectral::thread_team& members) {
    spectral::fft_convolve_in_place(values.data(), static_cast<int>(speech_count), h.data(),
                                    static_cast<int>(h.size()), members);
  });
  return values;
}

bool both_16_bit(const sound& speech, const sound& response) {
  return std::holds_alternative<std::vector<std::int16_t>>(speech.samples) &&
         std::holds_alternative<std::vector<std::int16_t>>(response.samples);
}

struct fast_channel_result {
  std::vector<double> values;
  double error_bound = 0;
};

fast_channel_result convolve_fast(const sound& speech, const spectral::fast_convolver& h,
                                  int channel, spectral::thread_use threads) {
  const int frames = static_cast<int>(speech.frames());
  if (std::holds_alternative<std::vector<std::int16_t>>(speech.samples)) {
    const std::int16_t* x = channel_samples(speech, channel);
    return {h.convolve(x, frames, threads), h.error_bound(x, frames)};
  }
  const std::vector<double> x = channel_values(speech, channel);
  return {h.convolve(x.data(), frames, threads), h.error_bound(x.data(), frames)};
}

convolution convolve_channel(const sound& speech, const sound& response, channel_pair pair,
                             const convolution_means& means, bool by_blocks) {
  // The exact convolution of silence is zero everywhere; the transform would leave rounding
  // residue there and the scaling would blow it up to full scale.
  if (channel_is_silent(speech, pair.speech) || channel_is_silent(response, pair.response))
    return {};
  // by_blocks forces the block path even where one transform would do. estimated_error tests the
  // same limit to know which path the values came from, so the two conditions must change
  // together.
  if (!by_blocks && speech.frames() + response.frames() - 1 <= single_transform_samples)
    return convolve_in_one_transform(channel_values(speech, pair.speech),
                                     channel_values(response, pair.response), means);
  if (both_16_bit(speech, response))
    return convolve_samples_by_blocks(speech, response, pair, *means.team);
  return convolve_values_by_blocks(speech, response, pair, *means.team);
}

// Every output channel from its pair of a speech and a response channel: convolve_pair(pair,
// out) gives the pair's convolution, and may note in out what it learnt.
template <class ConvolvePair>
convolved_channels convolved_by_pairs(const sound& speech, const sound& response,
                                      std::size_t window_start, ConvolvePair convolve_pair) {
  convolved_channels out;
  // The window is as long as the speech. window_start is only recorded here, as nothing is cut:
  // readers add it to their own index.
  out.frames = speech.frames();
  out.window_start = window_start;
  const int channels = paired_channels(speech.channels, response.channels);
  for (int c = 0; c < channels; ++c) {
    // A single channel serves every pair: mono speech with a stereo response gives pairs (0, 0)
    // and (0, 1).
    const channel_pair pair{speech.channels == 1 ? 0 : c, response.channels == 1 ? 0 : c};
    out.channels.push_back(convolve_pair(pair, out));
  }
  return out;
}

convolved_channels convolve_pairs(const sound& speech, const sound& response,
                                  std::size_t window_start, const convolution_means& means,
                                  bool by_blocks) {
  return convolved_by_pairs(speech, response, window_start,
                            [&](channel_pair pair, convolved_channels&) {
                              return convolve_channel(speech, response, pair, means, by_blocks);
                            });
}

}  // namespace

// Emptiness is the mark, whichever type the variant holds; a channel of computed zeros does not
// count as silent.
bool is_silent(const convolution& c) {
  return std::visit([](const auto& v) { return v.empty(); }, c);
}

// Counts of 1 and 2, 2 and 1, or 2 and 2 give 2. Counts of 2 and 3 can't be paired and give 0, as
// does a count below 1, and convolved_by_pairs then returns no channels.
int paired_channels(int speech_channels, int response_channels) {
  if (speech_channels < 1 || response_channels < 1) return 0;
  if (speech_channels == 1) return response_channels;
  if (response_channels == 1 || response_channels == speech_channels) return speech_channels;
  return 0;
}

convolved_channels convolve_every_channel(const sound& speech, const sound& response,
                                          std::size_t window_start, plan_cache* plans,
                                          const convolution_method& method) {
  // Asking for the fast arithmetic is not enough: a result longer than fast_transform_samples goes
  // to the exact paths, which don't touch fast_error_bound.
  const bool fast =
      method.fast && speech.frames() + response.frames() - 1 <= fast_transform_samples;
  if (!fast) {
    // means keeps only the team's address, so this one must live until convolve_pairs returns.
    spectral::thread_team one_thread(1);
    const convolution_means means{plans, method.kept_plans,
                                  method.team != nullptr ? method.team : &one_thread};
    return convolve_pairs(speech, response, window_start, means, false);
  }
  return convolved_by_pairs(
      speech, response, window_start,
      [&](channel_pair pair, convolved_channels& out) -> convolution {
        // Silence stays exactly silent, as on the exact paths.
        if (channel_is_silent(speech, pair.speech) || channel_is_silent(response, pair.response))
          return {};
        const spectral::thread_use threads =
            method.team != nullptr ? spectral::thread_use(*method.team) : spectral::thread_use(1);
        // A kept response is used where the caller has one; otherwise the response channel is
        // prepared for this pair.
        fast_channel_result r =
            method.kept != nullptr
                ? convolve_fast(speech, method.kept->channel(pair.response), pair.speech, threads)
                : convolve_fast(speech, fast_channel(response, pair.response), pair.speech,
                                threads);
        // One bound stands for the whole output, so the worst channel's is kept. When it isn't 0,
        // estimated_error leaves the output alone.
        out.fast_error_bound = std::max(out.fast_error_bound, r.error_bound);
        return std::move(r.values);
      });
}

// Takes the block path at lengths where one transform would serve too, on the calling thread's own
// team of one. Silent pairs still come out empty.
convolved_channels convolve_every_channel_by_blocks(const sound& speech, const sound& response,
                                                    std::size_t window_start) {
  spectral::thread_team one_thread(1);
  const convolution_means means{nullptr, nullptr, &one_thread};
  return convolve_pairs(speech, response, window_start, means, true);
}

}  // namespace tivorna
