#include "simulation/image_method.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "spectral/spectral.h"

namespace tivorna {

namespace {

constexpr double pi = std::numbers::pi;

// Output samples go to the threads in chunks of this many: small enough that the last chunks,
// where images are densest (their count grows with the square of the time), are a small share
// of the work; large enough that most images fall within one chunk.
constexpr std::int64_t chunk_samples = 512;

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
  for (const point3& m : s.mics)
    if (!inside(m)) fails("microphone outside the room");
}

// One axis's images, in the order m = -n .. n, and for each m q = 0 then 1: the image's
// coordinate less the microphone's, (1 - 2q) s + 2 m L - r in samples, its two walls' factor
// β_low^|m - q| · β_high^|m|, and its reflections |2m - q|.
struct axis_images {
  std::vector<double> offset;
  std::vector<double> factor;
  std::vector<int> order;
};

axis_images images_of_axis(double s, double r, double side, double beta_low, double beta_high,
                           std::int64_t length) {
  const auto n = static_cast<int>(std::ceil(static_cast<double>(length) / (2.0 * side)));
  axis_images axis;
  for (int m = -n; m <= n; ++m) {
    for (int q = 0; q <= 1; ++q) {
      axis.offset.push_back(static_cast<double>(1 - 2 * q) * s + static_cast<double>(2 * m) * side -
                            r);
      axis.factor.push_back(std::pow(beta_low, std::abs(m - q)) * std::pow(beta_high, std::abs(m)));
      axis.order.push_back(std::abs(2 * m - q));
    }
  }
  return axis;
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

image image_at(double distance, double factor, double metres_per_sample, int taps) {
  const double whole = std::floor(distance);
  const double frac = distance - whole;
  const double gain = factor / (4.0 * pi * distance * metres_per_sample);
  const double angle = 2.0 * pi * frac / taps;
  image im{static_cast<std::int64_t>(whole) - taps / 2 + 1, frac, std::cos(angle), std::sin(angle),
           gain};
  // sin(π frac) = sin(π (1 - frac)), and 1 - frac is exact for frac >= 0.5: near a whole
  // sample the sine keeps its relative precision, which the tap at t = 1 - frac divides away.
  if (frac != 0) im.scale = gain * 0.5 * std::sin(pi * (frac < 0.5 ? frac : 1.0 - frac)) / pi;
  return im;
}

// Taps go in blocks of 8, each tap of a block's first half paired with the one 4 after it:
// 1/a and 1/b come from one division, b / (ab) and a / (ab), which halves the divisions (the
// dearest step of a tap) for two more roundings. A tap's value depends on its block alone, so
// any range of taps gives the same bits as the whole filter. The tables run past Tw to a whole
// block; those taps are never added.
constexpr int block_taps = 8;

struct tap_tables {
  int taps = 0;
  int padded = 0;
  std::vector<double> whole;  // j = k - Tw/2 + 1
  std::vector<double> cosine;
  std::vector<double> sine;
  std::vector<double> sign;
};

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
  return t;
}

// One axis-x slice's images (all of one m_x and q_x), bucketed by the chunk of their first
// sample at or after 0, each bucket in the order of enumeration.
struct image_slice {
  std::vector<image> images;
  std::vector<std::int64_t> bucket_start;  // chunks + 1 entries
};

struct enumeration {
  const axis_images* axes;
  double metres_per_sample;
  int taps;
  std::int64_t length;
  int max_order;
  std::int64_t chunks;
};

image_slice enumerate_slice(const enumeration& e, std::size_t ex) {
  const axis_images& x = e.axes[0];
  const axis_images& y = e.axes[1];
  const axis_images& z = e.axes[2];
  const auto length = static_cast<double>(e.length);
  // floor(d) < length exactly when d < length; the squares only skip what is surely farther.
  const double reach = (length + 1) * (length + 1);
  std::vector<image> found;
  const double dx2 = x.offset[ex] * x.offset[ex];
  if (dx2 < reach) {
    // The squares alone bound the images kept: room for them all at once.
    std::size_t most = 0;
    for (const double oy : y.offset)
      for (const double oz : z.offset) most += dx2 + oy * oy + oz * oz < reach;
    found.reserve(most);
    for (std::size_t ey = 0; ey < y.offset.size(); ++ey) {
      const double dxy2 = dx2 + y.offset[ey] * y.offset[ey];
      if (dxy2 >= reach) continue;
      const double fxy = x.factor[ex] * y.factor[ey];
      const int oxy = x.order[ex] + y.order[ey];
      for (std::size_t ez = 0; ez < z.offset.size(); ++ez) {
        const double d2 = dxy2 + z.offset[ez] * z.offset[ez];
        if (d2 >= reach) continue;
        if (e.max_order >= 0 && oxy + z.order[ez] > e.max_order) continue;
        const double d = std::sqrt(d2);
        if (!(std::floor(d) < length)) continue;
        found.push_back(image_at(d, fxy * z.factor[ez], e.metres_per_sample, e.taps));
      }
    }
  }
  image_slice slice;
  slice.bucket_start.assign(static_cast<std::size_t>(e.chunks) + 1, 0);
  const auto chunk_of = [](const image& im) {
    return static_cast<std::size_t>(std::max<std::int64_t>(im.first, 0) / chunk_samples);
  };
  for (const image& im : found) ++slice.bucket_start[chunk_of(im) + 1];
  for (std::size_t c = 1; c < slice.bucket_start.size(); ++c)
    slice.bucket_start[c] += slice.bucket_start[c - 1];
  std::vector<std::int64_t> next(slice.bucket_start.begin(), slice.bucket_start.end() - 1);
  slice.images.resize(found.size());
  for (const image& im : found) slice.images[static_cast<std::size_t>(next[chunk_of(im)]++)] = im;
  return slice;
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

// The chunk's samples: for each slice in order, the images whose first chunk is this one or
// one of the few before it that an image can reach back from, bucket by bucket.
void fill_chunk(std::int64_t chunk, const std::vector<image_slice>& slices, const tap_tables& t,
                std::int64_t length, double* out) {
  const int taps = t.taps;
  std::vector<double> values(static_cast<std::size_t>(t.padded));
  const std::int64_t begin = chunk * chunk_samples;
  const std::int64_t end = std::min(length, begin + chunk_samples);
  const std::int64_t reach_back = (taps - 1 + chunk_samples - 1) / chunk_samples;
  const std::int64_t from = std::max<std::int64_t>(0, chunk - reach_back);
  for (const image_slice& slice : slices) {
    const auto first = static_cast<std::size_t>(slice.bucket_start[static_cast<std::size_t>(from)]);
    const auto last =
        static_cast<std::size_t>(slice.bucket_start[static_cast<std::size_t>(chunk) + 1]);
    for (std::size_t i = first; i < last; ++i) {
      const image& im = slice.images[i];
      if (im.first + taps <= begin) continue;
      add_image(im, t, begin, end, values.data(), out);
    }
  }
}

std::int64_t simulate_microphone(const room_setup& s, const point3& mic, const tap_tables& t,
                                 spectral::thread_team& team, double* out) {
  const double metres_per_sample = s.sound_speed / s.rate;
  const int taps = delay_taps(s.rate);
  axis_images axes[3];
  for (int a = 0; a < 3; ++a)
    axes[a] =
        images_of_axis(s.source[a] / metres_per_sample, mic[a] / metres_per_sample,
                       s.size[a] / metres_per_sample, s.beta[2 * a], s.beta[2 * a + 1], s.length);
  const std::int64_t chunks = (s.length + chunk_samples - 1) / chunk_samples;
  const enumeration e{axes, metres_per_sample, taps, s.length, s.max_order, chunks};
  std::vector<image_slice> slices(axes[0].offset.size());
  team.for_each(static_cast<int>(slices.size()),
                [&](int ex) { slices[static_cast<std::size_t>(ex)] = enumerate_slice(e, ex); });
  // The last chunks hold the most images: they are handed out first.
  team.for_each(static_cast<int>(chunks),
                [&](int i) { fill_chunk(chunks - 1 - i, slices, t, s.length, out); });
  std::int64_t kept = 0;
  for (const image_slice& slice : slices) kept += static_cast<std::int64_t>(slice.images.size());
  return kept;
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

room_response simulate_room(const room_setup& setup, int threads) {
  check_setup(setup);
  room_response r;
  r.channels = static_cast<int>(setup.mics.size());
  r.rate = setup.rate;
  r.length = setup.length;
  r.samples.assign(static_cast<std::size_t>(setup.length) * setup.mics.size(), 0.0);
  const tap_tables tables = tables_for(delay_taps(setup.rate));
  spectral::thread_team team(threads);
  for (std::size_t m = 0; m < setup.mics.size(); ++m) {
    double* out = r.samples.data() + m * static_cast<std::size_t>(setup.length);
    r.images.push_back(simulate_microphone(setup, setup.mics[m], tables, team, out));
    if (setup.high_pass) apply_high_pass(out, setup.length, setup.rate);
  }
  return r;
}

}  // namespace tivorna
