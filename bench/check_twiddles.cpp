// Checks every distinct twiddle angle of plans larger than the tests cover, on all cores: the
// method's values against std::cos and std::sin to the bit, and each value, the C library's and
// the method's accurate one, against the correctly rounded value from MPFR.
//
// usage: check_twiddles [--threads N] [--method best|portable|avx2] LOG2_SIZE ...
//
// For each size it prints how many values the method left to the C library, how many values
// differ from the C library's (there must be none: the exit status is 1 if any does), how many of
// the C library's values are not correctly rounded and the largest error it met (in units of the
// spacing of doubles at the exact value), the largest error of the accurate values, and how close
// to a midpoint between doubles any value came that the method rounded itself.
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "radix2/exact_twiddles.h"
#include "radix2/plan_layout.h"
#include "spectral/spectral.h"

namespace {

using spectral::complex_value;
namespace detail = spectral::detail;

struct findings {
  std::size_t values = 0;
  std::size_t c_library_calls = 0;
  std::size_t differences = 0;       // the method's value is not the C library's
  std::size_t c_library_misses = 0;  // the C library's value is not correctly rounded
  double largest_c_library_error = 0.0;
  double largest_accurate_error = 0.0;
  double closest_to_midpoint = 1.0;  // of the values the method rounded itself
  std::string first_difference;

  void add(const findings& other) {
    values += other.values;
    c_library_calls += other.c_library_calls;
    differences += other.differences;
    c_library_misses += other.c_library_misses;
    largest_c_library_error = std::max(largest_c_library_error, other.largest_c_library_error);
    largest_accurate_error = std::max(largest_accurate_error, other.largest_accurate_error);
    closest_to_midpoint = std::min(closest_to_midpoint, other.closest_to_midpoint);
    if (first_difference.empty()) first_difference = other.first_difference;
  }
};

// One value y (exact, in MPFR) against the C library's g, the method's t and its accurate value
// hi + lo, all measured in spacings of doubles at y.
class value_check {
 public:
  value_check() {
    mpfr_inits2(160, exact_, difference_, (mpfr_ptr) nullptr);
    mpfr_init2(accurate_, 128);
  }
  ~value_check() { mpfr_clears(exact_, difference_, accurate_, (mpfr_ptr) nullptr); }
  value_check(const value_check&) = delete;
  value_check& operator=(const value_check&) = delete;

  mpfr_ptr exact() { return exact_; }

  void check(double c_library, double method, double hi, double lo, bool left_open, findings& found,
             const char* what, int s, int m) {
    ++found.values;
    if (std::memcmp(&c_library, &method, sizeof method) != 0) {
      if (found.differences++ == 0) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "stage %d, butterfly %d, %s: %a where the C library gives %a", s, m, what,
                      method, c_library);
        found.first_difference = text;
      }
    }
    if (mpfr_zero_p(exact_)) return;             // sin 0: no spacing to measure in
    const long exponent = mpfr_get_exp(exact_);  // |y| in [2^(exponent - 1), 2^exponent)
    const double nearest = mpfr_get_d(exact_, MPFR_RNDN);
    if (nearest != c_library) ++found.c_library_misses;
    found.largest_c_library_error =
        std::max(found.largest_c_library_error, spacings_from_exact(c_library, exponent));
    mpfr_set_d(accurate_, hi, MPFR_RNDN);
    mpfr_add_d(accurate_, accurate_, lo, MPFR_RNDN);
    mpfr_sub(difference_, accurate_, exact_, MPFR_RNDN);
    found.largest_accurate_error = std::max(
        found.largest_accurate_error,
        std::fabs(std::ldexp(mpfr_get_d(difference_, MPFR_RNDN), static_cast<int>(53 - exponent))));
    if (!left_open)
      found.closest_to_midpoint =
          std::min(found.closest_to_midpoint, 0.5 - spacings_from_exact(nearest, exponent));
  }

 private:
  double spacings_from_exact(double value, long exponent) {
    mpfr_sub_d(difference_, exact_, value, MPFR_RNDN);
    return std::fabs(
        std::ldexp(mpfr_get_d(difference_, MPFR_RNDN), static_cast<int>(53 - exponent)));
  }

  mpfr_t exact_;
  mpfr_t difference_;
  mpfr_t accurate_;
};

struct stage_work {
  int s;
  int m_begin;
  int m_end;
  detail::stage_source method;
  detail::stage_source portable;  // for the accurate values
};

// Butterflies m_begin .. m_end - 1 of one stage.
findings check_chunk(const stage_work& stage, int m_begin, int m_end, value_check& check) {
  findings found;
  const std::size_t count = static_cast<std::size_t>(m_end - m_begin);
  std::vector<complex_value> twiddles(count);
  std::vector<detail::accurate_twiddle> accurate(count);
  detail::fallback_counts calls;
  detail::stage_twiddles(stage.method, m_begin, m_end, twiddles.data(), &calls);
  detail::accurate_twiddles_portable(stage.portable, m_begin, m_end, accurate.data());
  found.c_library_calls = calls.cosines + calls.sines;
  const double step = (8.0 * std::atan(1.0)) / static_cast<double>(2 << stage.s);
  mpfr_t angle, sine;
  mpfr_inits2(160, angle, sine, (mpfr_ptr) nullptr);
  for (int m = m_begin; m < m_end; ++m) {
    const double theta = static_cast<double>(detail::butterfly_index(m, stage.s)) * step;
    const complex_value& twiddle = twiddles[m - m_begin];
    const detail::accurate_twiddle& value = accurate[m - m_begin];
    mpfr_set_d(angle, theta, MPFR_RNDN);
    mpfr_sin_cos(sine, check.exact(), angle, MPFR_RNDN);
    check.check(std::cos(theta), twiddle.re, value.cos_hi, value.cos_lo, value.cos_open, found,
                "cos", stage.s, m);
    mpfr_set(check.exact(), sine, MPFR_RNDN);
    check.check(std::sin(theta), -twiddle.im, value.sin_hi, value.sin_lo, value.sin_open, found,
                "sin", stage.s, m);
  }
  mpfr_clears(angle, sine, (mpfr_ptr) nullptr);
  return found;
}

findings check_plan(int log2_size, detail::twiddle_method method, int threads) {
  const int size = 1 << log2_size;
  const detail::twiddle_roots roots = detail::make_twiddle_roots(method, log2_size);
  const detail::twiddle_roots portable_roots =
      detail::make_twiddle_roots(detail::twiddle_method::portable, log2_size);
  std::vector<stage_work> stages;
  for (int s = log2_size - 1; s >= 0; --s) {
    const int m_begin = s == log2_size - 1 ? 0 : size / 4;
    stages.push_back({s, m_begin, size / 2,
                      detail::prepare_stage(method, roots, s, m_begin, size / 2),
                      detail::prepare_stage(detail::twiddle_method::portable, portable_roots, s,
                                            m_begin, size / 2)});
  }
  struct chunk {
    std::size_t stage;
    int m_begin;
    int m_end;
  };
  constexpr int chunk_size = 1 << 14;
  std::vector<chunk> chunks;
  for (std::size_t i = 0; i < stages.size(); ++i)
    for (int m = stages[i].m_begin; m < stages[i].m_end; m += chunk_size)
      chunks.push_back({i, m, std::min(stages[i].m_end, m + chunk_size)});

  findings all;
  std::mutex all_lock;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      value_check check;
      findings mine;
      for (std::size_t i = next++; i < chunks.size(); i = next++)
        mine.add(check_chunk(stages[chunks[i].stage], chunks[i].m_begin, chunks[i].m_end, check));
      mpfr_free_cache();
      const std::lock_guard<std::mutex> hold(all_lock);
      all.add(mine);
    });
  for (std::thread& worker : workers) worker.join();
  return all;
}

const char* method_name(detail::twiddle_method method) {
  switch (method) {
    case detail::twiddle_method::avx2_fma:
      return "avx2_fma";
    case detail::twiddle_method::portable:
      return "portable";
    case detail::twiddle_method::c_library:
      break;
  }
  return "c_library";
}

int usage() {
  std::fprintf(stderr,
               "usage: check_twiddles [--threads N] [--method best|portable|avx2] LOG2_SIZE ...\n"
               "       (LOG2_SIZE from 8 to 28)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string method_option = "best";
  std::vector<int> log2_sizes;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--threads" && a + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++a]));
    } else if (arg == "--method" && a + 1 < argc) {
      method_option = argv[++a];
    } else {
      const int n = std::atoi(arg.c_str());
      if (n < 8 || n > 28) return usage();
      log2_sizes.push_back(n);
    }
  }
  if (log2_sizes.empty() ||
      (method_option != "best" && method_option != "portable" && method_option != "avx2"))
    return usage();

  bool all_same = true;
  std::printf("%-5s %-9s %11s %10s %8s %11s %11s %11s %11s %8s\n", "plan", "method", "values",
              "to C lib", "differ", "C lib miss", "C lib err", "accur. err", "closest", "seconds");
  for (const int n : log2_sizes) {
    detail::twiddle_method method = detail::best_twiddle_method(n);
    if (method_option == "portable") method = detail::twiddle_method::portable;
    if (method_option == "avx2") method = detail::twiddle_method::avx2_fma;
    if (method == detail::twiddle_method::c_library) {
      std::printf("2^%-3d %-9s (the plan takes every value from the C library)\n", n,
                  method_name(method));
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    const findings found = check_plan(n, method, threads);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf(
        "2^%-3d %-9s %11zu %9.3f%% %8zu %11zu %11.6f %11.3g %11.6f %8.1f\n", n, method_name(method),
        found.values,
        100.0 * static_cast<double>(found.c_library_calls) / static_cast<double>(found.values),
        found.differences, found.c_library_misses, found.largest_c_library_error,
        found.largest_accurate_error, found.closest_to_midpoint, took.count());
    if (found.differences != 0) {
      std::printf("  first difference: %s\n", found.first_difference.c_str());
      all_same = false;
    }
  }
  std::printf(
      "values: cosines and sines; errors in spacings of doubles at the exact value; closest: of "
      "the values the method rounded itself, the least distance from a midpoint\n");
  return all_same ? 0 : 1;
}
