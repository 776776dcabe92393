// A plan's image: header, then the twiddles, with a checksum over both.
//
// Header, little-endian: magic "tvrnplan" (8 bytes), layout version, log2 of the size, form,
// twiddle method (u32 each), twiddle count (u64), library version and C library version (24 bytes
// each, zero-padded), checksum (u64) over the header with this field zero and the twiddles, zeros
// to plan_image_header_bytes.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "common/preconditions.h"
#include "common/processor.h"
#include "common/work_team.h"
#include "radix2/exact_twiddles.h"
#include "radix2/plan_layout.h"
#include "spectral/plan_image.h"

namespace spectral {

namespace {

constexpr std::array<char, 8> magic = {'t', 'v', 'r', 'n', 'p', 'l', 'a', 'n'};
constexpr std::uint32_t layout_version = 1;
constexpr std::size_t version_field = 24;

constexpr std::size_t at_log2_size = 12;
constexpr std::size_t at_form = 16;
constexpr std::size_t at_method = 20;
constexpr std::size_t at_count = 24;
constexpr std::size_t at_library = 32;
constexpr std::size_t at_c_library = at_library + version_field;
constexpr std::size_t at_checksum = at_c_library + version_field;
static_assert(at_checksum + 8 <= plan_image_header_bytes);

constexpr bool little_endian = std::endian::native == std::endian::little;

std::string c_library_version() {
#if defined(__GLIBC__)
  return std::string("glibc-") + gnu_get_libc_version();
#else
  return "unknown-c-library";
#endif
}

const char* method_name(detail::twiddle_method method) {
  switch (method) {
    case detail::twiddle_method::c_library:
      return "c-library";
    case detail::twiddle_method::portable:
      return "portable";
    case detail::twiddle_method::avx2_fma:
      return "avx2-fma";
  }
  return "unknown";
}

void put_u32(std::byte* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>(v >> (8 * i));
}
void put_u64(std::byte* at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::byte>(v >> (8 * i));
}
std::uint64_t get_u64(const std::byte* at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{std::to_integer<unsigned char>(at[i])} << (8 * i);
  return v;
}

void put_text(std::byte* at, const std::string& text) {
  std::memset(at, 0, version_field);
  std::memcpy(at, text.data(), std::min(text.size(), version_field - 1));
}

// The header of plan's image, its checksum field zero.
std::array<std::byte, plan_image_header_bytes> header_of(int size, plan_form form,
                                                         std::size_t twiddles) {
  std::array<std::byte, plan_image_header_bytes> h{};
  const int stages = std::countr_zero(static_cast<unsigned>(size));
  std::memcpy(h.data(), magic.data(), magic.size());
  put_u32(h.data() + 8, layout_version);
  put_u32(h.data() + at_log2_size, static_cast<std::uint32_t>(stages));
  put_u32(h.data() + at_form, static_cast<std::uint32_t>(form));
  put_u32(h.data() + at_method, static_cast<std::uint32_t>(detail::best_twiddle_method(stages)));
  put_u64(h.data() + at_count, twiddles);
  put_text(h.data() + at_library, SPECTRAL_VERSION);
  put_text(h.data() + at_c_library, c_library_version());
  return h;
}

// A checksum of 64-bit words in four lanes, each word multiplied in and rotated (the mixing of
// common fast non-cryptographic hashes): any change of a few bits changes the sum, and a
// damaged or cut file is caught. It guards against accidents, not against a hostile writer: the
// folder is the user's own.
constexpr std::uint64_t prime_1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t prime_2 = 0xC2B2AE3D27D4EB4Full;

std::uint64_t mix(std::uint64_t acc, std::uint64_t word) {
  return std::rotl(acc + word * prime_2, 31) * prime_1;
}

// A word as stored: images exist on little-endian machines only, where this is get_u64.
std::uint64_t word_at(const std::byte* at) {
  std::uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

std::uint64_t piece_sum(const std::byte* data, std::size_t words, std::uint64_t seed) {
  std::uint64_t lanes[4] = {seed + prime_1, seed + prime_2, seed, seed - prime_1};
  std::size_t w = 0;
  for (; w + 4 <= words; w += 4)
    for (int lane = 0; lane < 4; ++lane)
      lanes[lane] = mix(lanes[lane], word_at(data + 8 * (w + static_cast<std::size_t>(lane))));
  for (; w < words; ++w) lanes[0] = mix(lanes[0], word_at(data + 8 * w));
  std::uint64_t sum = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) +
                      std::rotl(lanes[3], 18);
  sum ^= sum >> 33;
  sum *= prime_2;
  sum ^= sum >> 29;
  return sum;
}

// Words summed by one task: 1 MiB.
constexpr std::size_t piece_words = std::size_t{1} << 17;

// The checksum of the header (checksum field zero) and the twiddles: the twiddles in pieces,
// each piece's sum seeded with its index, then all of them folded into the header's.
std::uint64_t image_checksum(const std::array<std::byte, plan_image_header_bytes>& header,
                             const std::byte* twiddles, std::size_t words,
                             detail::work_team& team) {
  const std::size_t pieces = (words + piece_words - 1) / piece_words;
  std::vector<std::uint64_t> sums(pieces);
  team.for_each(static_cast<int>(pieces), [&](int p) {
    const std::size_t first = static_cast<std::size_t>(p) * piece_words;
    sums[static_cast<std::size_t>(p)] = piece_sum(
        twiddles + 8 * first, std::min(piece_words, words - first), static_cast<std::uint64_t>(p));
  });
  std::uint64_t sum = piece_sum(header.data(), header.size() / 8, pieces);
  for (std::uint64_t s : sums) sum = mix(sum, s);
  return sum;
}

int image_size(int count) {
  detail::require_count("plan_image_name", count);
  return next_pow2(count);
}

}  // namespace

std::string plan_image_name(int count, plan_form form) {
  const int size = image_size(count);
  const int stages = std::countr_zero(static_cast<unsigned>(size));
  return "plan-2^" + std::to_string(stages) + "-" +
         (form == plan_form::compact ? "compact" : "in-sequence") + "-" + SPECTRAL_VERSION + "-" +
         c_library_version() + "-" + method_name(detail::best_twiddle_method(stages));
}

std::size_t plan_image_bytes(const fft_plan& plan) {
  if (!little_endian) return 0;
  return plan_image_header_bytes + detail::plan_access::twiddle_count(plan) * sizeof(complex_value);
}

std::array<std::byte, plan_image_header_bytes> plan_image_header(const fft_plan& plan,
                                                                 thread_use threads) {
  detail::call_team team(threads);
  const std::size_t twiddles = detail::plan_access::twiddle_count(plan);
  std::array<std::byte, plan_image_header_bytes> header =
      header_of(plan.size(), plan.form(), twiddles);
  put_u64(header.data() + at_checksum,
          image_checksum(header, plan_image_twiddles(plan), 2 * twiddles, team.get()));
  return header;
}

const std::byte* plan_image_twiddles(const fft_plan& plan) {
  return reinterpret_cast<const std::byte*>(detail::plan_access::twiddles(plan));
}

std::optional<fft_plan> plan_from_image(const std::byte* image, std::size_t bytes, int count,
                                        plan_form form, std::shared_ptr<const void> keeper,
                                        thread_use threads) {
  const int size = image_size(count);
  if (!little_endian || image == nullptr || bytes < plan_image_header_bytes) return std::nullopt;
  if (reinterpret_cast<std::uintptr_t>(image) % alignof(complex_value) != 0) return std::nullopt;
  const int stages = std::countr_zero(static_cast<unsigned>(size));
  const std::size_t twiddles = detail::twiddle_count(size, stages, form);
  if (bytes != plan_image_header_bytes + twiddles * sizeof(complex_value)) return std::nullopt;
  std::array<std::byte, plan_image_header_bytes> header = header_of(size, form, twiddles);
  if (std::memcmp(image, header.data(), at_checksum) != 0 ||
      std::memcmp(image + at_checksum + 8, header.data() + at_checksum + 8,
                  plan_image_header_bytes - at_checksum - 8) != 0)
    return std::nullopt;
  const std::byte* body = image + plan_image_header_bytes;
  detail::call_team team(threads);
  if (get_u64(image + at_checksum) != image_checksum(header, body, 2 * twiddles, team.get()))
    return std::nullopt;
  fft_plan plan = detail::plan_access::empty(size, stages, form, detail::runs_avx2());
  if (twiddles > 0)
    detail::plan_access::adopt_twiddles(plan, reinterpret_cast<const complex_value*>(body),
                                        twiddles, std::move(keeper));
  return plan;
}

}  // namespace spectral
