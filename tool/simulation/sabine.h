// Sabine's reverberation formula, both ways: T60 = 24 ln(10) V / (c Σ S_i α_i).
#ifndef TIVORNA_SIMULATION_SABINE_H
#define TIVORNA_SIMULATION_SABINE_H

#include "simulation/image_method.h"

namespace tivorna {

// The absorption α every wall must have for the room to ring for t60 seconds: 24 ln(10) V /
// (c S t60). Above 1 no wall can absorb enough.
double sabine_absorption(const point3& size, double sound_speed, double t60);

// The shortest T60 the room can have: every wall absorbing everything (α = 1).
double shortest_sabine_t60(const point3& size, double sound_speed);

// The room's T60 from its walls' α = 1 - β², weighted by their areas; infinite when no wall
// absorbs anything.
double sabine_t60(const point3& size, const wall_reflections& beta, double sound_speed);

}  // namespace tivorna

#endif
