#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/preconditions.h"
#include "common/work_team.h"
#include "fast/fast_layout.h"
#include "spectral/fast.h"
#include "spectral/memory.h"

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

// Transforms of up to this many points stay on one thread. Measured with bench/fast_vs_fftw on
// a shared, loaded machine (15 cores, load 10 to 30): a convolution of 196,608 points took 1.1 to
// 1.5 times as long on teams of 4 and 8 as on one thread (each of its some 25 passes ends with a
// wait for the team's slowest thread), one of 983,040 points 0.8 times as long.
constexpr int shared_from = 1 << 18;

// Values a task loads or stores at once.
constexpr std::size_t value_grain = std::size_t{1} << 14;

// x[0 .. count - 1] into rows.a, each thread writing (and so first touching) its own range.
template <class T>
void load(const T* x, int count, const detail::fast_layout& layout, const work_rows& rows,
          detail::work_team& team) {
  team.for_ranges(
      static_cast<std::size_t>(layout.half), value_grain, [&](std::size_t begin, std::size_t end) {
        detail::load_real_halves(x, count, rows.a, static_cast<int>(begin), static_cast<int>(end));
      });
}

// The doubled half spectrum of what load put in rows.a; returns where it is.
detail::split_array forward(const detail::fast_layout& layout, const work_rows& rows,
                            detail::work_team& team) {
  const detail::split_array z = detail::run_fast_stages(layout, rows.a, rows.b, team);
  const detail::split_array x = z.re == rows.a.re ? rows.b : rows.a;
  detail::join_real_halves(layout, z.re, z.im, x.re, x.im, team);
  return x;
}

template <class T>
std::shared_ptr<const kept_spectrum> make_spectrum(const T* h, int h_count, int size,
                                                   detail::work_team& team) {
  auto s = std::make_shared<kept_spectrum>();
  s->layout = std::make_shared<const detail::fast_layout>(detail::make_fast_layout(size));
  const work_rows rows(*s->layout);
  load(h, h_count, *s->layout, rows, team);
  const detail::split_array spectrum = forward(*s->layout, rows, team);
  const double scale = 0.25 / size;
  const std::size_t count = static_cast<std::size_t>(s->layout->half) + 1;
  s->values.resize(2 * count);
  double* values = s->values.data();
  team.for_ranges(count, value_grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      values[k] = spectrum.re[k] * scale;
      values[count + k] = spectrum.im[k] * scale;
    }
  });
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

  std::shared_ptr<const kept_spectrum> spectrum_for(int size, detail::work_team& team) {
    const std::lock_guard<std::mutex> lock(spectra_mutex);
    for (const auto& s : spectra)
      if (s->layout->size == size) return s;
    spectra.push_back(
        make_spectrum(response.data(), static_cast<int>(response.size()), size, team));
    return spectra.back();
  }

  template <class T>
  std::vector<double> convolve(const T* x, int x_count, thread_use threads) {
    const int h_count = static_cast<int>(response.size());
    const int full = static_cast<int>(detail::require_convolution_counts(
        "fast_convolver::convolve", x_count, h_count, max_transform_size));
    const int size = fast_transform_size(full);
    detail::call_team call(threads, size > shared_from);
    detail::work_team& team = call.get();
    const std::shared_ptr<const kept_spectrum> h = spectrum_for(size, team);
    const detail::fast_layout& layout = *h->layout;
    const work_rows rows(layout);
    load(x, x_count, layout, rows, team);
    const detail::split_array y = forward(layout, rows, team);
    detail::multiply_spectrum(layout, y.re, y.im, h->re(), h->im(), layout.half + 1, team);
    const detail::split_array z = y.re == rows.a.re ? rows.b : rows.a;
    detail::split_real_halves(layout, y.re, y.im, z.re, z.im, team);
    // The inverse complex transform is the forward one on the parts swapped.
    const detail::split_array out =
        detail::run_fast_stages(layout, {z.im, z.re}, {y.im, y.re}, team);
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(full));
    advise_huge_pages(values.data(), values.capacity() * sizeof(double));
    values.resize(static_cast<std::size_t>(full));
    double* v = values.data();
    team.for_ranges(static_cast<std::size_t>(full), value_grain,
                    [&](std::size_t begin, std::size_t end) {
                      for (std::size_t n = begin; n < end; ++n)
                        v[n] = n % 2 == 0 ? out.im[n / 2] : out.re[n / 2];
                    });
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

std::vector<double> fast_convolver::convolve(const double* x, int x_count,
                                             thread_use threads) const {
  return state_->convolve(x, x_count, threads);
}
std::vector<double> fast_convolver::convolve(const std::int16_t* x, int x_count,
                                             thread_use threads) const {
  return state_->convolve(x, x_count, threads);
}
double fast_convolver::error_bound(const double* x, int x_count) const {
  return state_->error_bound(x, x_count);
}
double fast_convolver::error_bound(const std::int16_t* x, int x_count) const {
  return state_->error_bound(x, x_count);
}

}  // namespace spectral
