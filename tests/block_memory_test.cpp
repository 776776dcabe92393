// The block convolution's own word on its memory against what it allocates: every allocation of
// this program is counted, and the peak during one call compared with block_convolution_bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "bits.h"
#include "spectral/spectral.h"

namespace {

std::atomic<std::size_t> bytes_held{0};
std::atomic<std::size_t> peak_held{0};

// Each block begins with a header that holds the size asked for, as wide as the alignment.
std::size_t header_for(std::size_t alignment) { return std::max<std::size_t>(64, alignment); }

void* counted(std::size_t bytes, std::size_t alignment) {
  const std::size_t header = header_for(alignment);
  const std::size_t total = (header + bytes + header - 1) / header * header;
  auto* block = static_cast<unsigned char*>(std::aligned_alloc(header, total));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &bytes, sizeof bytes);
  const std::size_t now = bytes_held += bytes;
  std::size_t peak = peak_held.load();
  while (now > peak && !peak_held.compare_exchange_weak(peak, now)) {
  }
  return block + header;
}

void released(void* p, std::size_t alignment) {
  if (p == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(p) - header_for(alignment);
  std::size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof bytes);
  bytes_held -= bytes;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t bytes) { return counted(bytes, 1); }
void* operator new(std::size_t bytes, std::align_val_t a) {
  return counted(bytes, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { released(p, 1); }
void operator delete(void* p, std::size_t) noexcept { released(p, 1); }
void operator delete(void* p, std::align_val_t a) noexcept {
  released(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
  released(p, static_cast<std::size_t>(a));
}

namespace {

// The peak held during f beyond what was held before it.
template <class F>
std::size_t peak_during(F&& f) {
  const std::size_t before = bytes_held.load();
  peak_held = before;
  f();
  return peak_held.load() - before;
}

// One partition short and long, several partitions, and the response as the longer sequence.
TEST(BlockConvolutionBytes, IsThePeakTheCallAllocatesWithinFourKibibytes) {
  const struct {
    int x, h;
  } cases[] = {{5000, 10}, {300000, 1638}, {600000, 104857}, {400000, 150000}, {30000, 140001}};
  for (const auto& c : cases) {
    const std::vector<double> x = test_support::random_samples(c.x, 1);
    const std::vector<double> h = test_support::random_samples(c.h, 2);
    std::vector<double> values(x.size() + h.size() - 1);
    std::copy(x.begin(), x.end(), values.begin());
    const std::size_t said = spectral::block_convolution_bytes(c.x, c.h);
    const std::size_t taken =
        peak_during([&] { spectral::fft_convolve_in_place(values.data(), c.x, h.data(), c.h); });
    EXPECT_LE(taken, said) << c.x << " with " << c.h;
    EXPECT_GE(taken + 4096, said) << c.x << " with " << c.h;
    const std::vector<std::int16_t> xs(x.begin(), x.end());
    const std::vector<std::int16_t> hs(h.begin(), h.end());
    std::vector<float> out(values.size());
    EXPECT_LE(peak_during([&] {
                spectral::fft_convolve_samples(xs.data(), c.x, hs.data(), c.h, out.data());
              }),
              said)
        << c.x << " with " << c.h;
  }
  EXPECT_THROW(spectral::block_convolution_bytes(0, 5), std::invalid_argument);
  EXPECT_THROW(spectral::block_convolution_bytes(2147483647, 2), std::length_error);
}

}  // namespace
