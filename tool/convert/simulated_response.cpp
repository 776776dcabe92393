#include "convert/simulated_response.h"

#include <algorithm>
#include <new>
#include <vector>

#include "simulation/image_method.h"

namespace tivorna {

bool is_simulated_response(std::string_view response_field) {
  return response_field == simulated_response_field;
}

std::variant<simulated_room, failure> simulate_response(room_ranges ranges, int rate,
                                                        seeded_draws& draws, int threads,
                                                        const std::string& output) {
  const auto unsimulated = [&](const simulation_failure& f) {
    return failure{failure_kind::room_unsimulated, file_role::response, output, 0, describe(f)};
  };
  ranges.rate = rate;
  if (auto refused = check_ranges(ranges)) return unsimulated(*refused);
  std::variant<drawn_shoebox, simulation_failure> drawn = draw_room(ranges, draws);
  if (const auto* f = std::get_if<simulation_failure>(&drawn)) return unsimulated(*f);
  const drawn_shoebox& room = std::get<drawn_shoebox>(drawn);
  try {
    const shoebox_response made = simulate_room(room.setup, std::clamp(threads, 1, 256));
    std::vector<double> samples(made.samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<double>(static_cast<float>(made.samples[i])) * 32768.0;
    simulated_room out;
    out.response.channels = made.channels;
    out.response.rate = made.rate;
    out.response.samples = std::move(samples);
    out.report = report_of(room.setup, made);
    return out;
  } catch (const std::bad_alloc&) {
    return failure{failure_kind::out_of_memory, file_role::response, output, 0, {}};
  }
}

}  // namespace tivorna
