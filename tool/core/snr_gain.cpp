/*
 * Converts powers into an amplitude factor: equal powers at 20 dB give sqrt(1 / 100) = 0.1.
 */
#include "core/snr_gain.h"

#include <cmath>

namespace tivorna {

double snr_gain(double speech_power, double noise_power, double snr_db) {
  if (speech_power == 0 || noise_power == 0) return 0;
  return std::sqrt(speech_power / (noise_power * std::pow(10.0, snr_db / 10.0)));
}

}  // namespace tivorna
