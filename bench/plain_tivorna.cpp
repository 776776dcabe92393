// The tool's conversion on the plain step-by-step transform: the same inputs, scaling and output,
// so that whole runs of the two can be timed side by side and their outputs compared byte for
// byte.
//
// usage: plain_tivorna speech.raw h.raw out.raw
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "reference.h"

namespace {

// The plain transform's bit reversal handles at most 20 bits.
constexpr std::size_t max_convolution_samples = std::size_t{1} << 20;

// Headerless signed 16-bit little-endian samples as doubles; a trailing odd byte is ignored.
std::optional<std::vector<double>> read_raw(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  std::vector<double> values(bytes.size() / 2);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto bits = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    values[i] = static_cast<std::int16_t>(bits);
  }
  return values;
}

bool is_silent(const std::vector<double>& values) {
  for (const double v : values)
    if (v != 0.0) return false;
  return true;
}

double peak_abs(const std::vector<double>& values, std::size_t count) {
  double peak = 0.0;
  for (std::size_t i = 0; i < count; ++i)
    if (std::fabs(values[i]) > peak) peak = std::fabs(values[i]);
  return peak;
}

// Division first, then the product, each rounded on its own, then truncation toward zero.
std::int16_t full_scale_sample(double value, double peak) {
  const double q = value / peak;
  const double v = q * 32767.0;
  return static_cast<std::int16_t>(static_cast<int>(v));
}

std::vector<std::int16_t> reverberate(const std::vector<double>& x, const std::vector<double>& h) {
  std::vector<std::int16_t> out(x.size(), 0);
  // As in the tool: the exact convolution of silence is zero, not the transform's residue.
  if (x.empty() || is_silent(x) || is_silent(h)) return out;
  const std::vector<double> full = reference::fft_convolve(x.data(), static_cast<int>(x.size()),
                                                           h.data(), static_cast<int>(h.size()));
  const double peak = peak_abs(full, x.size() + h.size() - 1);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = full_scale_sample(full[i], peak);
  return out;
}

bool write_raw(const char* path, const std::vector<std::int16_t>& samples) {
  std::vector<unsigned char> bytes(2 * samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto bits = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<unsigned char>(bits & 0xffu);
    bytes[2 * i + 1] = static_cast<unsigned char>(bits >> 8);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: plain_tivorna speech.raw h.raw out.raw\n");
    return 2;
  }
  const std::optional<std::vector<double>> x = read_raw(argv[1]);
  const std::optional<std::vector<double>> h = read_raw(argv[2]);
  if (!x || !h) {
    std::fprintf(stderr, "plain_tivorna: cannot read the inputs\n");
    return 1;
  }
  if (x->size() + h->size() > max_convolution_samples + 1) {
    std::fprintf(stderr, "plain_tivorna: at most %zu samples of convolution\n",
                 max_convolution_samples);
    return 4;
  }
  if (!write_raw(argv[3], reverberate(*x, *h))) {
    std::fprintf(stderr, "plain_tivorna: cannot write '%s'\n", argv[3]);
    return 3;
  }
  return 0;
}
