// The gain that puts a noise at a signal-to-noise ratio against the reverberant speech.
#ifndef TIVORNA_CORE_SNR_GAIN_H
#define TIVORNA_CORE_SNR_GAIN_H

namespace tivorna {

// g = sqrt(Ps / (Pn * 10^(snr_db / 10))), each step a rounded double in that order, with Ps and
// Pn the mean squares of the speech and of the noise as it is added (power, not amplitude:
// hence 10, not 20, and one square root). 0 where either power is 0: silence stays silent, and
// a silent noise adds nothing. May be infinite for a ratio far beyond what doubles hold.
double snr_gain(double speech_power, double noise_power, double snr_db);

}  // namespace tivorna

#endif
