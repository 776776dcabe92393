// spectral: a plan's image, the bytes that keep an fft_plan in a file for a later process to use
// in place. The conventions of the whole library are stated once, in spectral/spectral.h.
#ifndef SPECTRAL_PLAN_IMAGE_H
#define SPECTRAL_PLAN_IMAGE_H

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "spectral/radix2.h"
#include "spectral/threads.h"

namespace spectral {

// An image is a header of plan_image_header_bytes (what made the plan's bits, the length, a
// checksum of the whole) then the twiddles as little-endian doubles. Images are made and read on
// little-endian machines only; elsewhere plan_image_bytes is 0 and no image is read.
inline constexpr std::size_t plan_image_header_bytes = 128;

// A file name that says everything that makes the plan's bits: its size and form, this
// library's version, the C library's (its cosine and sine), and the method of its twiddles,
// e.g. "plan-2^18-compact-0.1.0-glibc-2.36-avx2-fma". count and form as for make_fft_plan.
std::string plan_image_name(int count, plan_form form);

// The bytes of plan's image.
std::size_t plan_image_bytes(const fft_plan& plan);

// The header of plan's image, its checksum summed on the threads given; the rest of the image is
// the plan's twiddles as they are in memory, plan_image_twiddles.
std::array<std::byte, plan_image_header_bytes> plan_image_header(const fft_plan& plan,
                                                                 thread_use threads = 1);
const std::byte* plan_image_twiddles(const fft_plan& plan);

// The plan an image holds, for make_fft_plan(count, form) — its twiddles read in place from
// image, which must stay readable and unchanged while the plan or a plan moved from it lives
// (keeper, held by the plan, may own it) — or nothing where the image is not the whole image of
// that plan made by this library with this C library: a wrong length, header or checksum (a file
// cut short, damaged, or made by another version) gives nothing and is never partly used. The
// checksum is read on the threads given. image must be aligned to 16 bytes.
std::optional<fft_plan> plan_from_image(const std::byte* image, std::size_t bytes, int count,
                                        plan_form form, std::shared_ptr<const void> keeper,
                                        thread_use threads = 1);

}  // namespace spectral

#endif
