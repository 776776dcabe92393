// The stage that adds a scene's noises to the convolutions, each at its place and ratio, and
// keeps the reverberant speech and the noises' sum apart where they are to be written.
#ifndef TIVORNA_SCENES_SCENE_STAGE_H
#define TIVORNA_SCENES_SCENE_STAGE_H

#include <optional>
#include <string_view>
#include <vector>

#include "core/convolution.h"
#include "core/failure.h"
#include "core/plan_cache.h"
#include "scenes/scene_draws.h"

namespace tivorna {

// What each drawn ratio is measured against.
enum class snr_reference {
  each,   // every noise at its own ratio against the speech
  total,  // the noises keep their ratios to each other, and their sum is at the total ratio
};

// "each" or "total".
std::optional<snr_reference> snr_reference_named(std::string_view word);

struct scene_mix {
  snr_reference of = snr_reference::each;
  double total_snr_db = 0;  // total: the ratio of the sum (the conversion's drawn --snr)
  double foreground_max_seconds = 2;
  int rate = 0;  // the speech's, which foreground_piece needs
};

// The output's window before the noises and the noises' sum over it, unscaled: every channel's
// y.frames values from window_start 0 (a silent channel of the speech stays silent).
// The window of y alone, in doubles (a channel that is exactly zero stays empty).
convolved_channels window_copy(const convolved_channels& y);

struct scene_parts {
  convolved_channels reverberant;
  convolved_channels noise;
};

// Adds every noise of the scene to the window of y, in the scene's order, and sets each one's
// gain. A noise covers, in the output's M = y.frames frames:
// - background kinds: every frame, looped from its offset (a noise_segment of M samples);
// - foreground kinds: frames t <= k < min(M, t + F), t its start, F = foreground_piece(L, ...),
//   the noise's samples from its offset on, not looped;
// where L is the noise's length: its frames, or for point kinds N + K - 1, the full convolution
// (convolve_every_channel, exact paths, not aligned) of its N frames with its response's K; a
// response channel with a single nonzero sample a at d gives a * n[k - d] exactly instead (the
// exact convolution, free of the transform's residue: a unit impulse gives the noise itself).
// Pn_i is noise i's mean square over the frames it covers and its channels (segment_power), Ps
// the window's of y before any noise (window_power). each: g_i = snr_gain(Ps, Pn_i, s_i).
// total: u_i = snr_gain(1, Pn_i, s_i), c = snr_gain(Ps, P, s) with P the window's mean square of
// the sum of u_i n_i (added in the scene's order) and s the total ratio, g_i = c * u_i. Then
// y[k] + g_1 n_1[k] + g_2 n_2[k] ..., each product rounded and then each sum, as add_noise does:
// one background noise gives add_noise's values and gain to the bit. A silent noise (or Ps = 0)
// has g_i = 0 and adds nothing. With parts, they are filled (see scene_parts): noise holds
// 0 + g_1 n_1[k] + g_2 n_2[k] ... in the same order.
// Every noise has its samples, and a point noise its response (else std::logic_error, which
// reverberate gives as an internal fault). Fails (role noise, the noise's path) on a noise or point
// noise whose channels do not fit the output's (mono, or as many), a point convolution longer than
// max_convolution_samples, or a gain beyond largest_noise_gain.
std::optional<failure> add_scene(convolved_channels& y, std::vector<drawn_noise>& scene,
                                 const scene_mix& mix, plan_cache* plans,
                                 spectral::thread_team& team, scene_parts* parts = nullptr);

}  // namespace tivorna

#endif
