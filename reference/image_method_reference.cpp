/*
 * Computes a shoebox room's response by summing a windowed sinc pulse for each image source within
 * the length and order limits. Positions and sides are first divided by the distance sound travels
 * in one sample, so that distances read as delays in samples. The high-pass, where asked for, runs
 * once over the finished sum.
 */
#include "image_method_reference.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace reference {

namespace {

constexpr double pi = std::numbers::pi;

double sinc(double t) { return t == 0 ? 1.0 : std::sin(pi * t) / (pi * t); }

void add_image(std::vector<double>& h, double d, double gain, int taps) {
  const double whole = std::floor(d);
  for (int k = 0; k < taps; ++k) {
    const double t = static_cast<double>(k - taps / 2 + 1) - (d - whole);
    const double w = 0.5 * (1.0 + std::cos(2.0 * pi * t / taps)) * sinc(t);
    const std::int64_t n = static_cast<std::int64_t>(whole) - taps / 2 + 1 + k;
    if (n >= 0 && n < static_cast<std::int64_t>(h.size()))
      h[static_cast<std::size_t>(n)] += gain * w;
  }
}

void high_pass(std::vector<double>& h, int rate) {
  const double W = 2.0 * pi * 100.0 / rate;
  const double R1 = std::exp(-W);
  const double B1 = 2.0 * R1 * std::cos(W);
  const double B2 = -R1 * R1;
  const double A1 = -(1.0 + R1);
  double y1 = 0;
  double y2 = 0;
  for (double& x : h) {
    const double y0 = B1 * y1 + B2 * y2 + x;
    // y1 and y2 keep the recursion's values, not the outputs. The weights 1, A1 and R1 sum to 0,
    // so a constant input dies away.
    x = y0 + A1 * y1 + R1 * y2;
    y2 = y1;
    y1 = y0;
  }
}

}  // namespace

std::vector<double> image_method_response(const shoebox_case& c) {
  std::vector<double> h(static_cast<std::size_t>(c.length), 0.0);
  const double cTs = c.sound_speed / c.rate;
  const int taps = 2 * static_cast<int>(std::round(0.004 * c.rate));
  double s[3], r[3], L[3];
  int n[3];
  for (int a = 0; a < 3; ++a) {
    s[a] = c.source[a] / cTs;
    r[a] = c.mic[a] / cTs;
    L[a] = c.size[a] / cTs;
    // Enough periods for each image that can arrive in time when both positions are inside the
    // room: 4000 samples and a side of 100 give 20.
    n[a] = static_cast<int>(std::ceil(static_cast<double>(c.length) / (2.0 * L[a])));
  }
  const auto offset = [&](int a, int m, int q) {
    return static_cast<double>(1 - 2 * q) * s[a] + static_cast<double>(2 * m) * L[a] - r[a];
  };
  // Counts the reflections at each wall of the axis: m = 0, q = 1 meets the wall at 0 once, m = 1,
  // q = 1 the far wall once.
  const auto factor = [&](int a, int m, int q) {
    return std::pow(c.beta[2 * a], std::abs(m - q)) * std::pow(c.beta[2 * a + 1], std::abs(m));
  };
  // Each sample sums its images in this order: q then m, for x, y and z in turn.
  for (int qx = 0; qx <= 1; ++qx)
    for (int mx = -n[0]; mx <= n[0]; ++mx)
      for (int qy = 0; qy <= 1; ++qy)
        for (int my = -n[1]; my <= n[1]; ++my)
          for (int qz = 0; qz <= 1; ++qz)
            for (int mz = -n[2]; mz <= n[2]; ++mz) {
              const int order =
                  std::abs(2 * mx - qx) + std::abs(2 * my - qy) + std::abs(2 * mz - qz);
              if (c.max_order >= 0 && order > c.max_order) continue;
              const double px = offset(0, mx, qx);
              const double py = offset(1, my, qy);
              const double pz = offset(2, mz, qz);
              const double d = std::sqrt(px * px + py * py + pz * pz);
              // An image is kept or dropped whole by its arrival, even if its pulse would begin
              // before the end.
              if (!(std::floor(d) < static_cast<double>(c.length))) continue;
              const double gain =
                  factor(0, mx, qx) * factor(1, my, qy) * factor(2, mz, qz) / (4.0 * pi * d * cTs);
              add_image(h, d, gain, taps);
            }
  if (c.high_pass) high_pass(h, c.rate);
  return h;
}

}  // namespace reference
