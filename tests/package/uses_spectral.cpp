// A program outside the project that uses the library as a user would: it convolves two short
// sequences and checks the result against the sums worked out by hand, through the chief header,
// and through one part's header (the fast arithmetic, on two threads) and the memory piece's.
#include <spectral/fast.h>
#include <spectral/memory.h>
#include <spectral/spectral.h>

#include <cmath>
#include <cstdio>
#include <vector>

int main() {
  const std::vector<double> x{1.0, 2.0, 3.0};
  const std::vector<double> h{1.0, -1.0, 0.5};
  const std::vector<double> expected{1.0, 1.0, 1.5, -2.0, 1.5, 0.0, 0.0, 0.0};
  const std::vector<double> r = spectral::fft_convolve(x.data(), 3, h.data(), 3);
  if (r.size() != expected.size()) {
    std::printf("fft_convolve gave %zu values, not %zu\n", r.size(), expected.size());
    return 1;
  }
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (std::fabs(r[i] - expected[i]) > 1e-12) {
      std::printf("value %zu is %.17g, not %g\n", i, r[i], expected[i]);
      return 1;
    }
  }
  const spectral::fast_convolver fast(h.data(), 3);
  const std::vector<double> f = fast.convolve(x.data(), 3, 2);
  if (f.size() != 5) {
    std::printf("the fast convolution gave %zu values, not 5\n", f.size());
    return 1;
  }
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (std::fabs(f[i] - expected[i]) > 1e-12) {
      std::printf("the fast convolution's value %zu is %.17g, not %g\n", i, f[i], expected[i]);
      return 1;
    }
  }
  void* room = spectral::reserve_huge_pages(spectral::huge_page_bytes);
  spectral::release_huge_pages(room, spectral::huge_page_bytes);
  std::printf("spectral works: %zu values\n", r.size());
  return 0;
}
