/*
 * Checks arguments and turns a broken one into an exception whose text names the calling routine
 * and the offending value. A value above the largest size or length goes to refuse_length and
 * gives std::length_error; the other refusals give std::invalid_argument. The checks keep no state
 * and simply return when the argument is acceptable, so a routine can call several in a row and
 * the first failure decides the exception.
 */
#include "common/preconditions.h"

#include <bit>
#include <stdexcept>
#include <string>

#include "spectral/radix2.h"

namespace spectral::detail {

namespace {

std::string said_by(const char* routine, const std::string& text) {
  return std::string("spectral::") + routine + ": " + text;
}

[[noreturn]] void refuse(const char* routine, const std::string& text) {
  throw std::invalid_argument(said_by(routine, text));
}

[[noreturn]] void refuse_length(const char* routine, const char* what, long long value,
                                long long longest) {
  throw std::length_error(said_by(routine, std::string(what) + " " + std::to_string(value) +
                                               " is above the largest, " +
                                               std::to_string(longest)));
}

}  // namespace

void require_count(const char* routine, int count) {
  if (count < 0) refuse(routine, "the count " + std::to_string(count) + " is negative");
  if (count > max_transform_size) refuse_length(routine, "the count", count, max_transform_size);
}

void require_transform_size(const char* routine, int count, int smallest) {
  if (count > max_transform_size) refuse_length(routine, "the count", count, max_transform_size);
  // The signed comparison is needed beside the bit test: -2^31 cast to unsigned is 2^31, which has
  // a single bit.
  if (count < smallest || !std::has_single_bit(static_cast<unsigned>(count)))
    refuse(routine, "the count " + std::to_string(count) + " is not a power of two" +
                        (smallest > 1 ? " from " + std::to_string(smallest) : std::string()));
}

void require_count_within(const char* routine, int count, int smallest, int largest) {
  // Comes first so that a count beyond 2^30 is a length error, though it lies outside the range
  // too.
  if (count > max_transform_size) refuse_length(routine, "the count", count, max_transform_size);
  if (count < smallest || count > largest)
    refuse(routine, "the count " + std::to_string(count) + " is outside " +
                        std::to_string(smallest) + " to " + std::to_string(largest));
}

void require_fast_size(const char* routine, int size) {
  if (size > max_transform_size) refuse_length(routine, "the size", size, max_transform_size);
  // Divides out 2, 3 and 5: 360 goes to 45, 5, then 1, while 14 stops at 7. Without odd > 0, a
  // size of 0 would loop forever.
  int odd = size;
  for (const int p : {2, 3, 5})
    while (odd > 0 && odd % p == 0) odd /= p;
  // Evenness needs its own test, as 45 also reduces to 1.
  if (size < 2 || size % 2 != 0 || odd != 1)
    refuse(routine, "the size " + std::to_string(size) + " is not an even 2^a*3^b*5^c");
}

void require_plan_size(const char* routine, const fft_plan& plan, int size) {
  if (plan.size() != size)
    refuse(routine, "a plan of " + std::to_string(plan.size()) + " points where the call takes " +
                        std::to_string(size));
}

long long require_convolution_counts(const char* routine, int x_count, int h_count,
                                     long long longest) {
  if (x_count < 1) refuse(routine, "x_count " + std::to_string(x_count) + " is below 1");
  if (h_count < 1) refuse(routine, "h_count " + std::to_string(h_count) + " is below 1");
  // Widened before adding, since two large int counts could overflow; 5 and 3 give 7.
  const long long full = static_cast<long long>(x_count) + h_count - 1;
  if (full > longest) refuse_length(routine, "the full length", full, longest);
  return full;
}

}  // namespace spectral::detail
