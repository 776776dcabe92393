// One conversion, 16-bit speech with a 16-bit response to 16-bit output scaled by its peak, by
// the fast convolver, by the exact transform, and by FFTW (float and double, estimated and
// measured plans) at the fast convolver's own length, each with the response's spectrum made
// once beforehand. Paired rounds: each round runs every method once, in turn; the figures are
// each method's median time and its median ratio to the fast convolver within a round.
//
// The fast convolver and the exact transform also run on teams of 4 and 8 threads (kept, as a
// conversion keeps its team), and the fast transform alone is timed beside FFTW's real transform
// of the same length.
//
// usage: fast_vs_fftw [ROUNDS]   (16 kHz; speech of 2, 7, 10, 12 and 60 s with a 1 s response)
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "spectral/spectral.h"

namespace {

using samples = std::vector<std::int16_t>;

// Noise of standard deviation 6000 whose envelope falls by exp(-decay) per sample; a decay of 0
// keeps it level. A given seed repeats the same samples within a build. The clamp comes before the
// cast because converting a double outside the 16-bit range is undefined.
samples noise_bursts(int count, unsigned seed, double decay) {
  std::mt19937 random(seed);
  std::normal_distribution<double> value(0.0, 6000.0);
  samples x(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    const double v = value(random) * std::exp(-decay * n);
    x[n] = static_cast<std::int16_t>(std::clamp(v, -32767.0, 32767.0));
  }
  return x;
}

// Scales so that the largest magnitude becomes 32767, then truncates toward zero. With values 8
// and -4 and a gain of 0.25, the peak becomes 2 and the results are 32767 and -16383 (from
// -16383.5). At least one value must be nonzero, since the peak is the divisor.
template <class T>
samples scale_by_peak(const T* values, std::size_t count, double gain_of_transform) {
  double peak = 0.0;
  for (std::size_t n = 0; n < count; ++n) peak = std::max(peak, std::fabs(double(values[n])));
  samples out(count);
  // The peak was taken from the raw values, so it needs the same gain as the samples it divides.
  peak *= gain_of_transform;
  for (std::size_t n = 0; n < count; ++n)
    out[n] = static_cast<std::int16_t>(std::trunc(values[n] * gain_of_transform / peak * 32767.0));
  return out;
}

// Left undefined, so that a Real other than the two specialised below fails to compile.
template <class Real>
struct fftw_api;
template <>
struct fftw_api<double> {
  using plan = fftw_plan;
  using complex = fftw_complex;
  static plan r2c(int n, double* in, complex* out, unsigned f) {
    return fftw_plan_dft_r2c_1d(n, in, out, f);
  }
  static plan c2r(int n, complex* in, double* out, unsigned f) {
    return fftw_plan_dft_c2r_1d(n, in, out, f);
  }
  static void run(plan p) { fftw_execute(p); }
  static void destroy(plan p) { fftw_destroy_plan(p); }
};
template <>
struct fftw_api<float> {
  using plan = fftwf_plan;
  using complex = fftwf_complex;
  static plan r2c(int n, float* in, complex* out, unsigned f) {
    return fftwf_plan_dft_r2c_1d(n, in, out, f);
  }
  static plan c2r(int n, complex* in, float* out, unsigned f) {
    return fftwf_plan_dft_c2r_1d(n, in, out, f);
  }
  static void run(plan p) { fftwf_execute(p); }
  static void destroy(plan p) { fftwf_destroy_plan(p); }
};

// Convolution through FFTW at one fixed length. The plans are bound to the storage of buffer_ and
// spectrum_, so neither vector may be resized once the constructor has planned.
template <class Real>
class fftw_method {
  using api = fftw_api<Real>;
  int size_;
  // Declared ahead of the spectra because members are initialised in declaration order and their
  // lengths are read from it.
  int bins_;
  std::vector<Real> buffer_;
  std::vector<typename api::complex> spectrum_, response_;
  typename api::plan forward_, inverse_;

 public:
  fftw_method(int size, const samples& h, unsigned flags)
      : size_(size),
        bins_(size / 2 + 1),
        buffer_(static_cast<std::size_t>(size)),
        spectrum_(static_cast<std::size_t>(bins_)),
        response_(static_cast<std::size_t>(bins_)) {
    // Planning comes before any data is loaded: FFTW_MEASURE runs trial transforms that overwrite
    // both arrays.
    forward_ = api::r2c(size, buffer_.data(), spectrum_.data(), flags);
    inverse_ = api::c2r(size, spectrum_.data(), buffer_.data(), flags);
    std::fill(buffer_.begin(), buffer_.end(), Real(0));
    std::copy(h.begin(), h.end(), buffer_.begin());
    api::run(forward_);
    // The elements are two-element arrays, which cannot be assigned, so the spectrum is copied as
    // bytes. The copy frees spectrum_ for the speech in convert.
    std::memcpy(response_.data(), spectrum_.data(), sizeof(spectrum_[0]) * spectrum_.size());
  }
  ~fftw_method() {
    api::destroy(forward_);
    api::destroy(inverse_);
  }
  // Returns the first `full` samples of the convolution, scaled by their peak. The buffer must
  // hold at least x.size() and `full` samples.
  samples convert(const samples& x, std::size_t full) {
    // The previous call's inverse left its output here; without the clearing, its tail would be
    // added to the zero padding after x.
    std::fill(buffer_.begin(), buffer_.end(), Real(0));
    std::copy(x.begin(), x.end(), buffer_.begin());
    api::run(forward_);
    // Real input gives a spectrum with conjugate symmetry, so the first size / 2 + 1 bins suffice:
    // 5 for a size of 8. Both parts are read before either is overwritten, as the product is
    // stored in place.
    for (int k = 0; k < bins_; ++k) {
      const Real a = spectrum_[k][0], b = spectrum_[k][1];
      const Real c = response_[k][0], d = response_[k][1];
      spectrum_[k][0] = a * c - b * d;
      spectrum_[k][1] = a * d + b * c;
    }
    api::run(inverse_);
    // FFTW does not normalise: forward then inverse multiplies by size_, which the gain of 1 /
    // size_ undoes.
    return scale_by_peak(buffer_.data(), full, Real(1) / Real(size_));
  }
};

double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Works on its own copy, so the caller's round order survives. The list must not be empty; an even
// count gives the upper of the two middle values, such as index 62 of 124.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void compare(double speech_seconds, int rounds) {
  const int rate = 16000;
  const samples x = noise_bursts(static_cast<int>(speech_seconds * rate), 1, 0.0);
  // The exponent reaches about -6 at the end of the one-second response, an envelope near 0.0025.
  const samples h = noise_bursts(rate, 2, 6.0 / rate);
  // Length of the whole linear convolution: 32000 + 16000 - 1 = 47999 samples for 2 s of speech.
  const std::size_t full = x.size() + h.size() - 1;
  // Multiplying spectra convolves circularly, so this length must not be below `full`, or the tail
  // would wrap onto the start.
  const int size = spectral::fast_transform_size(static_cast<int>(full));

  spectral::thread_team four(4), eight(8);
  spectral::fast_convolver fast(h.data(), static_cast<int>(h.size()));
  fast.convolve(x.data(), static_cast<int>(x.size()));  // the spectrum, kept
  // Converted to double ahead of time, so the exact transform's timings leave this out, whereas
  // the FFTW methods copy from 16-bit samples inside theirs.
  const std::vector<double> xd(x.begin(), x.end()), hd(h.begin(), h.end());
  const spectral::fft_plan exact_plan = spectral::make_fft_plan(static_cast<int>(full));
  fftw_method<float> float_estimate(size, h, FFTW_ESTIMATE), float_measure(size, h, FFTW_MEASURE);
  fftw_method<double> double_estimate(size, h, FFTW_ESTIMATE),
      double_measure(size, h, FFTW_MEASURE);

  // The two lists gain one entry per round, and their default initialisers let the table below
  // give just a name and a callable.
  struct method {
    const char* name;
    std::function<samples()> run;
    std::vector<double> times = {};
    std::vector<double> ratios = {};
  };
  // The first entry must stay the fast convolver with its kept spectrum: both the reference output
  // and each round's ratio are taken from index 0. The callables hold references to this
  // function's locals.
  std::vector<method> methods = {
      {"fast (spectrum kept)",
       [&] {
         const auto y = fast.convolve(x.data(), static_cast<int>(x.size()));
         return scale_by_peak(y.data(), full, 1.0);
       }},
      {"fast (fresh convolver)",
       [&] {
         // Built inside the timed call, so the cost of constructing a convolver counts here.
         spectral::fast_convolver fresh(h.data(), static_cast<int>(h.size()));
         const auto y = fresh.convolve(x.data(), static_cast<int>(x.size()));
         return scale_by_peak(y.data(), full, 1.0);
       }},
      {"fast, 4 threads",
       [&] {
         const auto y = fast.convolve(x.data(), static_cast<int>(x.size()), four);
         return scale_by_peak(y.data(), full, 1.0);
       }},
      {"fast, 8 threads",
       [&] {
         const auto y = fast.convolve(x.data(), static_cast<int>(x.size()), eight);
         return scale_by_peak(y.data(), full, 1.0);
       }},
      {"fftw float measure", [&] { return float_measure.convert(x, full); }},
      {"fftw float estimate", [&] { return float_estimate.convert(x, full); }},
      {"fftw double measure", [&] { return double_measure.convert(x, full); }},
      {"fftw double estimate", [&] { return double_estimate.convert(x, full); }},
      {"exact (plan kept)",
       [&] {
         const auto y = spectral::fft_convolve(exact_plan, xd.data(), static_cast<int>(x.size()),
                                               hd.data(), static_cast<int>(h.size()));
         return scale_by_peak(y.data(), full, 1.0);
       }},
      {"exact (plan kept), 8 threads",
       [&] {
         const auto y = spectral::fft_convolve(exact_plan, xd.data(), static_cast<int>(x.size()),
                                               hd.data(), static_cast<int>(h.size()), eight);
         return scale_by_peak(y.data(), full, 1.0);
       }},
  };
  // An untimed run of each method checks that they agree before any timing. One unit is tolerated
  // because truncation can magnify a tiny rounding difference: 99.9999 becomes 99 but 100.0001
  // becomes 100.
  const samples reference = methods[0].run();
  for (auto& m : methods) {
    const samples out = m.run();
    int worst = 0;
    for (std::size_t n = 0; n < full; ++n) worst = std::max(worst, std::abs(out[n] - reference[n]));
    if (worst > 1) std::printf("  note: %s differs from fast by %d units\n", m.name, worst);
  }
  for (int r = 0; r < rounds; ++r) {
    // Set by index 0 before any division in the round, so the first method's ratio is 1 and a
    // larger ratio means slower than fast.
    double fast_time = 0.0;
    for (std::size_t i = 0; i < methods.size(); ++i) {
      const double t = seconds_of([&] { methods[i].run(); });
      if (i == 0) fast_time = t;
      methods[i].times.push_back(t);
      methods[i].ratios.push_back(t / fast_time);
    }
  }
  std::printf("%.0f s x 1 s at 16 kHz: full %zu, transform %d (next power of two %d)\n",
              speech_seconds, full, size, spectral::next_pow2(static_cast<int>(full)));
  for (const auto& m : methods)
    std::printf("  %-24s %8.3f ms   x%.2f of fast\n", m.name, 1e3 * median(m.times),
                median(m.ratios));
}

// The fast real transform alone (forward, one thread) against FFTW's double r2c of the same
// length, measured and estimated, in paired rounds.
void compare_transforms(int size, int rounds) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> input(static_cast<std::size_t>(size));
  for (double& v : input) v = value(random);
  const spectral::fast_real_transform fast = spectral::make_fast_real_transform(size);
  std::vector<double> re(static_cast<std::size_t>(size / 2 + 1)), im(re.size());
  // FFTW gets its own array because measuring a plan overwrites it, while `input` must stay intact
  // for the rounds.
  std::vector<double> buffer(input);
  std::vector<fftw_complex> spectrum(re.size());
  const fftw_plan measured =
      fftw_plan_dft_r2c_1d(size, buffer.data(), spectrum.data(), FFTW_MEASURE);
  const fftw_plan estimated =
      fftw_plan_dft_r2c_1d(size, buffer.data(), spectrum.data(), FFTW_ESTIMATE);
  std::vector<double> fast_times, measured_ratios, estimated_ratios;
  for (int r = 0; r < rounds; ++r) {
    const double t = seconds_of([&] { fast.forward(input.data(), size, re.data(), im.data()); });
    // Refilled before each FFTW run, outside the timed call, so that both plans transform the same
    // data as the fast transform.
    std::copy(input.begin(), input.end(), buffer.begin());
    const double m = seconds_of([&] { fftw_execute(measured); });
    std::copy(input.begin(), input.end(), buffer.begin());
    const double e = seconds_of([&] { fftw_execute(estimated); });
    fast_times.push_back(t);
    // Fast time over FFTW time, the reverse of the ratio in compare: here a value below 1 means
    // the fast transform is quicker.
    measured_ratios.push_back(t / m);
    estimated_ratios.push_back(t / e);
  }
  std::printf(
      "the fast real transform alone, %d points: %.3f ms, x%.2f of FFTW double measure, "
      "x%.2f of FFTW double estimate\n",
      size, 1e3 * median(fast_times), median(measured_ratios), median(estimated_ratios));
  fftw_destroy_plan(measured);
  fftw_destroy_plan(estimated);
}

}  // namespace

int main(int argc, char** argv) {
  // ROUNDS must be at least 1, as the medians need an entry.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
  // 196608 is 3 * 2^16. A lone transform is short, so it gets four times the rounds.
  compare_transforms(196608, 4 * rounds);
  for (const double seconds : {2.0, 7.0, 10.0, 12.0, 60.0}) compare(seconds, rounds);
}
