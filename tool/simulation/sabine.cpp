/*
 * Converts between a box-shaped room's reverberation time and its walls' absorption. All three
 * results divide the same product, constant times volume, by a different denominator.
 */
#include "simulation/sabine.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace tivorna {

namespace {

const double sabine_constant = 24.0 * std::numbers::ln10;

double volume(const point3& s) { return s[0] * s[1] * s[2]; }

double surface(const point3& s) { return 2.0 * (s[0] * s[1] + s[1] * s[2] + s[0] * s[2]); }

}  // namespace

double sabine_absorption(const point3& size, double sound_speed, double t60) {
  return sabine_constant * volume(size) / (sound_speed * surface(size) * t60);
}

double shortest_sabine_t60(const point3& size, double sound_speed) {
  return sabine_constant * volume(size) / (sound_speed * surface(size));
}

double sabine_t60(const point3& size, const wall_reflections& beta, double sound_speed) {
  // Walls x = 0 and x = Lx are Ly · Lz each, and so on.
  const double area[3] = {size[1] * size[2], size[0] * size[2], size[0] * size[1]};
  double absorbing = 0;
  // Walls come in pairs per axis, so wall / 2 picks the area: walls 4 and 5 both use area[2].
  for (int wall = 0; wall < 6; ++wall)
    absorbing += area[wall / 2] * (1.0 - beta[wall] * beta[wall]);
  // Negated so that a NaN sum also returns infinity instead of reaching the division.
  if (!(absorbing > 0)) return std::numeric_limits<double>::infinity();
  return sabine_constant * volume(size) / (sound_speed * absorbing);
}

}  // namespace tivorna
