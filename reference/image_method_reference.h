// The image method for a shoebox room, one microphone, computed the plain way: every image of
// the source enumerated, every tap of its delay given its own cosine and sine. Slow on purpose;
// the fast generator is tested against it.
#ifndef TIVORNA_IMAGE_METHOD_REFERENCE_H
#define TIVORNA_IMAGE_METHOD_REFERENCE_H

#include <array>
#include <cstdint>
#include <vector>

namespace reference {

struct shoebox_case {
  std::array<double, 3> size;  // metres
  std::array<double, 6> beta;  // x = 0, x = Lx, y = 0, y = Ly, z = 0, z = Lz
  double sound_speed;
  std::array<double, 3> source;
  std::array<double, 3> mic;
  int rate;
  std::int64_t length;  // samples
  int max_order;        // -1: no limit
  bool high_pass;
};

std::vector<double> image_method_response(const shoebox_case& c);

}  // namespace reference

#endif
