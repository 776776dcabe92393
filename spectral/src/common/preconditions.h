// The refusals of a broken precondition: every routine checks its arguments before it reads or
// writes anything, and throws as the header's conventions say, naming itself and the value.
#ifndef SPECTRAL_PRECONDITIONS_H
#define SPECTRAL_PRECONDITIONS_H

namespace spectral {
class fft_plan;
}

namespace spectral::detail {

// A count of values to transform: 0 to 2^30.
void require_count(const char* routine, int count);

// A transform length: a power of two from `smallest` (1 or 2) to 2^30.
void require_transform_size(const char* routine, int count, int smallest = 1);

// A count from `smallest` to `largest` (at most 2^30, which gives std::length_error beyond).
void require_count_within(const char* routine, int count, int smallest, int largest);

// A length of the fast transform: even, 2^a * 3^b * 5^c, from 2 to 2^30.
void require_fast_size(const char* routine, int size);

// A plan of exactly size points.
void require_plan_size(const char* routine, const fft_plan& plan, int size);

// The two counts of a convolution, each at least 1, and their full length x_count + h_count - 1
// at most `longest`; returns that length.
long long require_convolution_counts(const char* routine, int x_count, int h_count,
                                     long long longest);

}  // namespace spectral::detail

#endif
