// The full linear convolution of 16-bit samples by the direct sum, exact in 64-bit integers: each
// product is below 2^30 in magnitude, so a sum of up to 2^33 of them cannot overflow. The oracle
// that the transforms' results are held to.
#ifndef TIVORNA_TESTS_SUPPORT_EXACT_CONVOLUTION_H
#define TIVORNA_TESTS_SUPPORT_EXACT_CONVOLUTION_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// y[n] = sum over k of x[k] h[n - k], x.size() + h.size() - 1 values (zeros where an input is
// empty).
// A constant response is a running window over x, exact and quick at any length; zero samples of
// x are passed over, so that sparse long inputs stay quick.
inline std::vector<std::int64_t> exact_convolution(const std::vector<std::int16_t>& x,
                                                   const std::vector<std::int16_t>& h) {
  std::vector<std::int64_t> y(x.size() + h.size() - (x.size() + h.size() > 0 ? 1 : 0), 0);
  if (x.empty() || h.empty()) return y;
  if (std::all_of(h.begin(), h.end(), [&](std::int16_t v) { return v == h[0]; })) {
    std::int64_t window = 0;
    for (std::size_t n = 0; n < y.size(); ++n) {
      if (n < x.size()) window += x[n];
      if (n >= h.size()) window -= x[n - h.size()];
      y[n] = window * h[0];
    }
    return y;
  }
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] != 0)
      for (std::size_t k = 0; k < h.size(); ++k) y[i + k] += std::int64_t{x[i]} * h[k];
  return y;
}

// The same as values of another type (double, long double), each converted from its exact sum.
template <class T>
std::vector<T> exact_convolution_as(const std::vector<std::int16_t>& x,
                                    const std::vector<std::int16_t>& h) {
  const std::vector<std::int64_t> y = exact_convolution(x, h);
  return {y.begin(), y.end()};
}

}  // namespace test_support

#endif
