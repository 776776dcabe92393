#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "fast_layout.h"
#include "preconditions.h"
#include "spectral/spectral.h"

namespace spectral {

namespace {

constexpr double unit_roundoff = 0x1p-53;

// The sum of the passes' relative 2-norm errors, in units of the roundoff: each butterfly's
// sums and constant products, then its twiddle product (about 2.9u with the twiddle's own).
double transform_error(int size) {
  double units = 12.0;  // the joining (or splitting) pass
  for (const int radix : detail::pass_radices(size / 2)) {
    switch (radix) {
      case 2:
        units += 8.0;
        break;
      case 3:
      case 4:
        units += 14.0;
        break;
      default:  // 5
        units += 22.0;
    }
  }
  return units * unit_roundoff;
}

struct norms {
  double sum = 0.0;      // |v|_1
  double squares = 0.0;  // |v|_2 squared
};

template <class T>
norms norms_of(const T* v, int count) {
  norms n;
  for (int i = 0; i < count; ++i) {
    const double a = static_cast<double>(v[i]);
    n.sum += std::fabs(a);
    n.squares += a * a;
  }
  return n;
}

// One response spectrum: twice its transform times 1/(4L), so that the unscaled inverse of a
// signal's doubled transform times this one is the convolution itself.
struct kept_spectrum {
  std::shared_ptr<const detail::fast_layout> layout;
  detail::fast_doubles values;  // M + 1 real parts, then M + 1 imaginary parts
  const double* re() const { return values.data(); }
  const double* im() const { return values.data() + layout->half + 1; }
};

// Two buffers of M + 1 complex values, each part in a row of its own.
struct work_rows {
  detail::fast_doubles memory;
  detail::split_array a;
  detail::split_array b;

  explicit work_rows(const detail::fast_layout& layout) {
    // Rows apart by a whole number of cache lines, but not of pages: the late passes read and
    // write sixteen streams at once, which would otherwise share one set of the caches.
    const std::size_t row = (static_cast<std::size_t>(layout.half) + 1 + 7) / 8 * 8 + 24;
    memory.resize(4 * row);
    double* w = memory.data();
    a = {w, w + row};
    b = {w + 2 * row, w + 3 * row};
  }
};

// The doubled half spectrum of what load_real_halves put in rows.a; returns where it is.
detail::split_array forward(const detail::fast_layout& layout, const work_rows& rows) {
  const detail::split_array z = detail::run_fast_stages(layout, rows.a, rows.b);
  const detail::split_array x = z.re == rows.a.re ? rows.b : rows.a;
  detail::join_real_halves(layout, z.re, z.im, x.re, x.im);
  return x;
}

template <class T>
std::shared_ptr<const kept_spectrum> make_spectrum(const T* h, int h_count, int size) {
  auto s = std::make_shared<kept_spectrum>();
  s->layout = std::make_shared<const detail::fast_layout>(detail::make_fast_layout(size));
  const work_rows rows(*s->layout);
  detail::load_real_halves(h, h_count, s->layout->half, rows.a);
  const detail::split_array spectrum = forward(*s->layout, rows);
  const double scale = 0.25 / size;
  const std::size_t count = static_cast<std::size_t>(s->layout->half) + 1;
  s->values.resize(2 * count);
  for (std::size_t k = 0; k < count; ++k) {
    s->values[k] = spectrum.re[k] * scale;
    s->values[count + k] = spectrum.im[k] * scale;
  }
  return s;
}

}  // namespace

struct fast_convolver::state {
  std::vector<double> response;
  norms response_norms;
  std::mutex spectra_mutex;
  std::vector<std::shared_ptr<const kept_spectrum>> spectra;

  template <class T>
  state(const T* h, int count) {
    detail::require_count_within("fast_convolver", count, 1, max_transform_size);
    response.assign(h, h + count);
    response_norms = norms_of(h, count);
  }

  std::shared_ptr<const kept_spectrum> spectrum_for(int size) {
    const std::lock_guard<std::mutex> lock(spectra_mutex);
    for (const auto& s : spectra)
      if (s->layout->size == size) return s;
    spectra.push_back(make_spectrum(response.data(), static_cast<int>(response.size()), size));
    return spectra.back();
  }

  template <class T>
  std::vector<double> convolve(const T* x, int x_count) {
    const int h_count = static_cast<int>(response.size());
    const int full = static_cast<int>(detail::require_convolution_counts(
        "fast_convolver::convolve", x_count, h_count, max_transform_size));
    const std::shared_ptr<const kept_spectrum> h = spectrum_for(fast_transform_size(full));
    const detail::fast_layout& layout = *h->layout;
    const work_rows rows(layout);
    detail::load_real_halves(x, x_count, layout.half, rows.a);
    const detail::split_array y = forward(layout, rows);
    detail::multiply_spectrum(layout, y.re, y.im, h->re(), h->im(), layout.half + 1);
    const detail::split_array z = y.re == rows.a.re ? rows.b : rows.a;
    detail::split_real_halves(layout, y.re, y.im, z.re, z.im);
    // The inverse complex transform is the forward one on the parts swapped.
    const detail::split_array out = detail::run_fast_stages(layout, {z.im, z.re}, {y.im, y.re});
    std::vector<double> values(static_cast<std::size_t>(full));
    for (int n = 0; n < full; ++n) values[n] = n % 2 == 0 ? out.im[n / 2] : out.re[n / 2];
    return values;
  }

  template <class T>
  double error_bound(const T* x, int x_count) const {
    const int h_count = static_cast<int>(response.size());
    detail::require_convolution_counts("fast_convolver::error_bound", x_count, h_count,
                                       max_transform_size);
    const double a = transform_error(fast_transform_size(x_count + h_count - 1));
    const norms xn = norms_of(x, x_count);
    const double x2 = std::sqrt(xn.squares), h2 = std::sqrt(response_norms.squares);
    return 1.02 * ((2.0 * a + 5.0 * unit_roundoff) * x2 * response_norms.sum + a * xn.sum * h2);
  }
};

fast_convolver::fast_convolver(const double* response, int count)
    : state_(std::make_unique<state>(response, count)) {}
fast_convolver::fast_convolver(const std::int16_t* response, int count)
    : state_(std::make_unique<state>(response, count)) {}
fast_convolver::fast_convolver(fast_convolver&&) noexcept = default;
fast_convolver& fast_convolver::operator=(fast_convolver&&) noexcept = default;
fast_convolver::~fast_convolver() = default;

int fast_convolver::response_size() const { return static_cast<int>(state_->response.size()); }

std::vector<double> fast_convolver::convolve(const double* x, int x_count) const {
  return state_->convolve(x, x_count);
}
std::vector<double> fast_convolver::convolve(const std::int16_t* x, int x_count) const {
  return state_->convolve(x, x_count);
}
double fast_convolver::error_bound(const double* x, int x_count) const {
  return state_->error_bound(x, x_count);
}
double fast_convolver::error_bound(const std::int16_t* x, int x_count) const {
  return state_->error_bound(x, x_count);
}

}  // namespace spectral
