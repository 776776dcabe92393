#include "simulation/image_method.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "spectral/threads.h"

namespace tivorna {

namespace {

constexpr double pi = std::numbers::pi;

// Output samples go to the threads in chunks. A tap's value depends on its image alone, and
// each sample sums its images in one order, so the chunks may depend on the threads without
// changing a bit: one chunk for one thread (no image is then taken twice), and for more, this
// many chunks a thread, so that the last ones, where images are densest (their count grows with
// the square of the time), are handed out first and the rest even out the threads' shares.
constexpr int chunks_per_thread = 4;

// Below this, the images that reach two chunks would cost more than the evening out gains.
constexpr std::int64_t fewest_chunk_samples = 512;

void check_setup(const room_setup& s) {
  const auto fails = [](const char* what) { throw std::invalid_argument(what); };
  for (int a = 0; a < 3; ++a)
    if (!(s.size[a] > 0) || !std::isfinite(s.size[a])) fails("a side is not a positive number");
  for (const double b : s.beta)
    if (!(b >= 0 && b <= 1)) fails("a reflection factor outside [0, 1]");
  if (!(s.sound_speed > 0) || !std::isfinite(s.sound_speed)) fails("sound speed not positive");
  if (s.rate < lowest_simulation_rate) fails("rate too low for the delay filter");
  if (s.length < 1) fails("length below one sample");
  if (s.mics.empty()) fails("no microphone");
  const auto inside = [&](const point3& p) {
    for (int a = 0; a < 3; ++a)
      if (!(p[a] >= 0 && p[a] <= s.size[a])) return false;
    return true;
  };
  if (!inside(s.source)) fails("source outside the room");
  for (const point3& m : s.mics) {
    if (!inside(m)) fails("microphone outside the room");
    if (m == s.source) fails("microphone at the source");  // the direct path's gain is 1 / 0
  }
}

// One axis's images, q = 0 then 1, and for each m = -n .. n: the image's coordinate less the
// microphone's, (1 - 2q) s + 2 m L - r in samples, its two walls' factor β_low^|m - q| ·
// β_high^|m|, and its reflections |2m - q|; entry q (2n + 1) + m + n.
struct axis_images {
  int n = 0;
  double period = 0;   // 2L
  double centre[2]{};  // (1 - 2q) s - r, about which the offsets of q lie
  std::vector<double> offset;
  std::vector<double> factor;
  std::vector<int> order;
};

axis_images images_of_axis(double s, double r, double side, double beta_low, double beta_high,
                           std::int64_t length) {
  axis_images axis;
  axis.n = static_cast<int>(std::ceil(static_cast<double>(length) / (2.0 * side)));
  axis.period = 2.0 * side;
  for (int q = 0; q <= 1; ++q) {
    axis.centre[q] = static_cast<double>(1 - 2 * q) * s - r;
    for (int m = -axis.n; m <= axis.n; ++m) {
      axis.offset.push_back(static_cast<double>(1 - 2 * q) * s + static_cast<double>(2 * m) * side -
                            r);
      axis.factor.push_back(std::pow(beta_low, std::abs(m - q)) * std::pow(beta_high, std::abs(m)));
      axis.order.push_back(std::abs(2 * m - q));
    }
  }
  return axis;
}

// Entries [first, last) of q whose offsets may lie in [low, high]: the range of m widened by
// one each way for the offsets' rounding. It only narrows a search; the tests decide.
struct entry_range {
  int first = 0;
  int last = 0;
};

entry_range entries_within(const axis_images& a, int q, double low, double high) {
  const double lowest = std::ceil((low - a.centre[q]) / a.period) - 1;
  const double highest = std::floor((high - a.centre[q]) / a.period) + 1;
  const int m0 = static_cast<int>(std::max<double>(-a.n, lowest));
  const int m1 = static_cast<int>(std::min<double>(a.n, highest));
  const int base = q * (2 * a.n + 1) + a.n;
  return m0 > m1 ? entry_range{} : entry_range{base + m0, base + m1 + 1};
}

// An image as the taps need it. Its tap k (0 .. Tw - 1) lands on sample first + k, at
// t = j - frac with j = k - Tw/2 + 1, and is gain · 0.5 (1 + cos(2πt/Tw)) · sin(πt) / (πt).
// With the angle-difference and sin(π(j - f)) = (-1)^(j+1) sin(πf), that is
//   scale · sign_j · (1 + cos_j · cos_frac + sin_j · sin_frac) / t,
// cos_j, sin_j of 2πj/Tw and sign_j from tables, scale = gain · 0.5 · sin(π frac) / π: three
// functions an image instead of two a tap. An image at a whole number of samples (frac = 0) is
// its gain on one tap (sin(πj) = 0 on every other), and keeps the gain as its scale.
struct image {
  std::int64_t first;
  double frac;
  double cos_frac;
  double sin_frac;
  double scale;
};

// Taps go in blocks of 8, each tap of a block's first half paired with the one 4 after it:
// 1/a and 1/b come from one division, b / (ab) and a / (ab), which halves the divisions (the
// dearest step of a tap) for two more roundings. A tap's value depends on its block alone, so
// any range of taps gives the same bits as the whole filter. The tables run past Tw to a whole
// block; those taps are never added.
constexpr int block_taps = 8;

// An image's three functions of its fraction f come from tables at f = i / 256 and a few terms
// of the series for the step δ = f - i / 256 (exact: 256 is a power of two), by the angle sum:
//   cos and sin of 2πf/Tw, the step's angle at most 2π / (256 Tw) (0.0123 at Tw = 2), and
//   sin(πg), g = min(f, 1 - f), the step's angle at most π / 256,
// each within a few units of the last place of 1 (the series' first omitted terms are below
// 1e-20); sin(πg) keeps its relative precision below g = 1/256, where i = 0 and the series
// alone gives it. The C library's functions would cost three times the rest of an image.
constexpr int fraction_steps = 256;

struct tap_tables {
  int taps = 0;
  int padded = 0;
  std::vector<double> whole;  // j = k - Tw/2 + 1
  std::vector<double> cosine;
  std::vector<double> sine;
  std::vector<double> sign;
  std::vector<double> window_cos;  // of 2π i / (256 Tw), i = 0 .. 256
  std::vector<double> window_sin;
  std::vector<double> half_cos;  // of π i / 256, i = 0 .. 128
  std::vector<double> half_sin;
};

// cos and sin of a small angle a (|a| < 0.0123) by their series to a^8 and a^9, the
// coefficients rounded once (a division for each would cost more than the rest of an image).
double small_cos(double a) {
  const double a2 = a * a;
  return 1.0 + a2 * (-1.0 / 2 + a2 * (1.0 / 24 + a2 * (-1.0 / 720 + a2 * (1.0 / 40320))));
}

double small_sin(double a) {
  const double a2 = a * a;
  return a + a * a2 * (-1.0 / 6 + a2 * (1.0 / 120 + a2 * (-1.0 / 5040 + a2 * (1.0 / 362880))));
}

tap_tables tables_for(int taps) {
  tap_tables t;
  t.taps = taps;
  t.padded = (taps + block_taps - 1) / block_taps * block_taps;
  for (int k = 0; k < t.padded; ++k) {
    const int j = k - taps / 2 + 1;
    t.whole.push_back(j);
    t.cosine.push_back(std::cos(2.0 * pi * j / taps));
    t.sine.push_back(std::sin(2.0 * pi * j / taps));
    t.sign.push_back(j % 2 == 0 ? -1.0 : 1.0);
  }
  for (int i = 0; i <= fraction_steps; ++i) {
    t.window_cos.push_back(std::cos(2.0 * pi * i / (fraction_steps * static_cast<double>(taps))));
    t.window_sin.push_back(std::sin(2.0 * pi * i / (fraction_steps * static_cast<double>(taps))));
  }
  for (int i = 0; i <= fraction_steps / 2; ++i) {
    t.half_cos.push_back(std::cos(pi * i / fraction_steps));
    t.half_sin.push_back(std::sin(pi * i / fraction_steps));
  }
  return t;
}

image image_at(double distance, double whole, double factor, double metres_per_sample,
               const tap_tables& t) {
  const double frac = distance - whole;
  const double gain = factor / (4.0 * pi * distance * metres_per_sample);
  const double steps = frac * fraction_steps;
  const double i = std::floor(steps);
  const double delta = (steps - i) / fraction_steps;
  const auto at = static_cast<std::size_t>(i);
  const double a = 2.0 * pi * delta / t.taps;
  const double ca = small_cos(a);
  const double sa = small_sin(a);
  image im{static_cast<std::int64_t>(whole) - t.taps / 2 + 1, frac,
           t.window_cos[at] * ca - t.window_sin[at] * sa,
           t.window_sin[at] * ca + t.window_cos[at] * sa, gain};
  if (frac != 0) {
    // sin(π frac) = sin(π (1 - frac)), and 1 - frac is exact for frac >= 0.5: near a whole
    // sample the sine keeps its relative precision, which the tap at t = 1 - frac divides away.
    const double g = frac < 0.5 ? frac : 1.0 - frac;
    const double g_steps = g * fraction_steps;
    const double k = std::floor(g_steps);
    const double b = pi * ((g_steps - k) / fraction_steps);
    const auto h = static_cast<std::size_t>(k);
    const double sine = t.half_sin[h] * small_cos(b) + t.half_cos[h] * small_sin(b);
    im.scale = gain * 0.5 * sine / pi;
  }
  return im;
}

// The taps of one image that land in [begin, end), through values, a scratch of t.padded.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void add_image(const image& im, const tap_tables& t, std::int64_t begin, std::int64_t end,
               double* __restrict values, double* __restrict out) {
  const auto k0 = static_cast<int>(std::max<std::int64_t>(0, begin - im.first));
  const auto k1 = static_cast<int>(std::min<std::int64_t>(t.taps, end - im.first));
  if (im.frac == 0) {
    const int centre = t.taps / 2 - 1;
    if (centre >= k0 && centre < k1) out[im.first + centre] += im.scale;
    return;
  }
  const double* __restrict whole = t.whole.data();
  const double* __restrict cosine = t.cosine.data();
  const double* __restrict sine = t.sine.data();
  const double* __restrict sign = t.sign.data();
  const int block_end = (k1 + block_taps - 1) / block_taps * block_taps;
  for (int b = k0 / block_taps * block_taps; b < block_end; b += block_taps) {
    for (int i = b; i < b + block_taps / 2; ++i) {
      const int o = i + block_taps / 2;
      const double ti = whole[i] - im.frac;
      const double to = whole[o] - im.frac;
      const double inverse = 1.0 / (ti * to);
      const double wi = 1.0 + (cosine[i] * im.cos_frac + sine[i] * im.sin_frac);
      const double wo = 1.0 + (cosine[o] * im.cos_frac + sine[o] * im.sin_frac);
      values[i] = im.scale * sign[i] * wi * (to * inverse);
      values[o] = im.scale * sign[o] * wo * (ti * inverse);
    }
  }
  double* __restrict at = out + im.first;
  for (int k = k0; k < k1; ++k) at[k] += values[k];
}

struct enumeration {
  const axis_images* axes;
  const tap_tables* tables;
  double metres_per_sample;
  std::int64_t length;
  int max_order;
};

// Output samples [begin, end) from every image whose taps reach them, in the order of
// enumeration (x's q and m, then y's, then z's), which does not depend on the chunks: each
// sample is the same sum whichever thread makes it. An image reaches them where floor(d) lies
// in [near, far). Returns the images whose floor(d) lies in [begin, end), so that each is
// counted once.
std::int64_t fill_chunk(const enumeration& e, std::int64_t begin, std::int64_t end, double* out) {
  const tap_tables& t = *e.tables;
  const auto near = static_cast<double>(std::max<std::int64_t>(0, begin - t.taps / 2));
  const auto far = static_cast<double>(std::min<std::int64_t>(e.length, end + t.taps / 2 - 1));
  const double far2 = far * far;
  // Squares surely outside the shell, half a sample off its bounds, skip the root.
  const double near_reject = near > 0 ? (near - 0.5) * (near - 0.5) : -1.0;
  const double far_reject = (far + 0.5) * (far + 0.5);
  const axis_images& x = e.axes[0];
  const axis_images& y = e.axes[1];
  const axis_images& z = e.axes[2];
  std::vector<double> values(static_cast<std::size_t>(t.padded));
  std::int64_t own = 0;
  const auto add_entries = [&](entry_range r, double dxy2, double fxy, int oxy) {
    for (int ez = r.first; ez < r.last; ++ez) {
      const double d2 = dxy2 + z.offset[ez] * z.offset[ez];
      if (d2 < near_reject || d2 >= far_reject) continue;
      const double d = std::sqrt(d2);
      const double whole = std::floor(d);
      if (whole < near || !(whole < far)) continue;
      if (e.max_order >= 0 && oxy + z.order[ez] > e.max_order) continue;
      own += whole >= static_cast<double>(begin) && whole < static_cast<double>(end);
      add_image(image_at(d, whole, fxy * z.factor[ez], e.metres_per_sample, t), t, begin, end,
                values.data(), out);
    }
  };
  for (int qx = 0; qx <= 1; ++qx) {
    const entry_range rx = entries_within(x, qx, -far, far);
    for (int ex = rx.first; ex < rx.last; ++ex) {
      const double dx2 = x.offset[ex] * x.offset[ex];
      if (dx2 >= far2) continue;
      const double reach_y = std::sqrt(far2 - dx2);
      for (int qy = 0; qy <= 1; ++qy) {
        const entry_range ry = entries_within(y, qy, -reach_y, reach_y);
        for (int ey = ry.first; ey < ry.last; ++ey) {
          const double dxy2 = dx2 + y.offset[ey] * y.offset[ey];
          if (dxy2 >= far2) continue;
          const double fxy = x.factor[ex] * y.factor[ey];
          const int oxy = x.order[ex] + y.order[ey];
          // z in the shell: |offset| in [inner, outer), on either side of the microphone; the
          // two ranges as one where they meet, so that no image is taken twice.
          const double outer = std::sqrt(far2 - dxy2);
          const double inner = std::sqrt(std::max(0.0, near * near - dxy2));
          for (int qz = 0; qz <= 1; ++qz) {
            const entry_range below = entries_within(z, qz, -outer, -inner);
            const entry_range above = entries_within(z, qz, inner, outer);
            if (below.first < below.last && above.first < above.last && below.last >= above.first) {
              add_entries({below.first, above.last}, dxy2, fxy, oxy);
            } else {
              add_entries(below, dxy2, fxy, oxy);
              add_entries(above, dxy2, fxy, oxy);
            }
          }
        }
      }
    }
  }
  return own;
}

// One microphone's images, in samples.
std::array<axis_images, 3> images_for(const room_setup& s, const point3& mic) {
  const double metres_per_sample = s.sound_speed / s.rate;
  std::array<axis_images, 3> axes;
  for (int a = 0; a < 3; ++a)
    axes[a] =
        images_of_axis(s.source[a] / metres_per_sample, mic[a] / metres_per_sample,
                       s.size[a] / metres_per_sample, s.beta[2 * a], s.beta[2 * a + 1], s.length);
  return axes;
}

}  // namespace

int delay_taps(int rate) { return 2 * static_cast<int>(std::round(0.004 * rate)); }

void apply_high_pass(double* samples, std::int64_t count, int rate) {
  const double w = 2.0 * pi * 100.0 / rate;
  const double r1 = std::exp(-w);
  const double b1 = 2.0 * r1 * std::cos(w);
  const double b2 = -r1 * r1;
  const double a1 = -(1.0 + r1);
  double y1 = 0;
  double y2 = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const double y0 = b1 * y1 + b2 * y2 + samples[i];
    samples[i] = y0 + a1 * y1 + r1 * y2;
    y2 = y1;
    y1 = y0;
  }
}

shoebox_response simulate_room(const room_setup& setup, int threads) {
  check_setup(setup);
  shoebox_response r;
  r.channels = static_cast<int>(setup.mics.size());
  r.rate = setup.rate;
  r.length = setup.length;
  const auto length = static_cast<std::size_t>(setup.length);
  r.samples.assign(length * setup.mics.size(), 0.0);
  const tap_tables tables = tables_for(delay_taps(setup.rate));
  spectral::thread_team team(threads);

  std::vector<std::array<axis_images, 3>> axes;
  std::vector<enumeration> mics;
  axes.reserve(setup.mics.size());
  for (const point3& mic : setup.mics) {
    axes.push_back(images_for(setup, mic));
    mics.push_back({axes.back().data(), &tables, setup.sound_speed / setup.rate, setup.length,
                    setup.max_order});
  }
  // Each microphone's chunks, the microphones sharing the threads' share of chunks.
  const auto mic_count = static_cast<std::int64_t>(setup.mics.size());
  const std::int64_t wanted =
      team.size() == 1 ? 1 : (chunks_per_thread * team.size() + mic_count - 1) / mic_count;
  const std::int64_t chunk_samples =
      wanted == 1 ? setup.length
                  : std::max(fewest_chunk_samples, (setup.length + wanted - 1) / wanted);
  const std::int64_t chunks = (setup.length + chunk_samples - 1) / chunk_samples;
  std::vector<std::int64_t> kept(static_cast<std::size_t>(chunks * mic_count));
  // The last chunks hold the most images: they are handed out first.
  team.for_each(static_cast<int>(chunks * mic_count), [&](int i) {
    const std::int64_t c = chunks - 1 - i / mic_count;
    const auto m = static_cast<std::size_t>(i % mic_count);
    kept[static_cast<std::size_t>(i)] =
        fill_chunk(mics[m], c * chunk_samples, std::min(setup.length, (c + 1) * chunk_samples),
                   r.samples.data() + m * length);
  });
  r.images.assign(setup.mics.size(), 0);
  for (std::size_t i = 0; i < kept.size(); ++i) r.images[i % setup.mics.size()] += kept[i];
  if (setup.high_pass)
    team.for_each(static_cast<int>(mic_count), [&](int m) {
      apply_high_pass(r.samples.data() + static_cast<std::size_t>(m) * length, setup.length,
                      setup.rate);
    });
  return r;
}

}  // namespace tivorna
