// The passes of the fast transform. Every loop is written so that the compiler can run it on
// vectors without reordering any operation, so the AVX2 form and the portable one give the same
// bits: only the width changes.
#include <algorithm>
#include <cstddef>

#include "common/processor.h"
#include "common/work_team.h"
#include "fast/fast_layout.h"

namespace spectral::detail {

namespace {

// The bodies are inlined into each form, so that each is compiled for its own processor.
constexpr double sin_third = 0.86602540378443864676;  // sin(2*pi/3)
constexpr double cos_fifth = 0.30901699437494742410;  // cos(2*pi/5)
// cos(4*pi/5). Three and four fifths of a turn need no constants of their own: their cosines equal
// those of two fifths and one fifth, and their sines are the negatives.
constexpr double cos_two_fifths = -0.80901699437494742410;
constexpr double sin_fifth = 0.95105651629515357212;
constexpr double sin_two_fifths = 0.58778525229247312917;

// The forward DFT of P values in place, a[r] -> sum over r of a[r] * exp(-2*pi*i r t / P).
template <int P>
[[gnu::always_inline]] inline void small_dft(double* re, double* im);

template <>
[[gnu::always_inline]] inline void small_dft<2>(double* re, double* im) {
  // The old first value is kept because re[0] and im[0] are overwritten before the difference is
  // taken.
  const double r0 = re[0], i0 = im[0];
  re[0] = r0 + re[1];
  im[0] = i0 + im[1];
  re[1] = r0 - re[1];
  im[1] = i0 - im[1];
}

// Outputs 1 and 2 share the centre a0 - (a1 + a2) / 2 and differ in the sign of i * sin(2*pi/3) *
// (a1 - a2), so one product per part serves both. The input {0, 1, 0} gives dr = 0.866 and mr =
// -0.5, so output 1 is -0.5 - 0.866i, which is exp(-2*pi*i/3).
template <>
[[gnu::always_inline]] inline void small_dft<3>(double* re, double* im) {
  const double sr = re[1] + re[2], si = im[1] + im[2];
  const double dr = sin_third * (re[1] - re[2]), di = sin_third * (im[1] - im[2]);
  const double mr = re[0] - 0.5 * sr, mi = im[0] - 0.5 * si;
  re[0] = re[0] + sr;
  im[0] = im[0] + si;
  re[1] = mr + di;
  im[1] = mi - dr;
  re[2] = mr - di;
  im[2] = mi + dr;
}

// Radix 4 needs no multiplication: its factors are 1, -1, i and -i, and a product with -i swaps
// the parts and flips one sign, (t3r, t3i) becoming (t3i, -t3r). The input {0, 1, 0, 0} gives 1,
// -i, -1, i.
template <>
[[gnu::always_inline]] inline void small_dft<4>(double* re, double* im) {
  const double t0r = re[0] + re[2], t0i = im[0] + im[2];
  const double t1r = re[0] - re[2], t1i = im[0] - im[2];
  const double t2r = re[1] + re[3], t2i = im[1] + im[3];
  const double t3r = re[1] - re[3], t3i = im[1] - im[3];
  re[0] = t0r + t2r;
  im[0] = t0i + t2i;
  re[2] = t0r - t2r;
  im[2] = t0i - t2i;
  re[1] = t1r + t3i;
  im[1] = t1i - t3r;
  re[3] = t1r - t3i;
  im[3] = t1i + t3r;
}

// Values 1 and 4, and values 2 and 3, have conjugate factors, so their sums meet the cosines and
// their differences the sines. m1 and n1 then give outputs 1 and 4, m2 and n2 outputs 2 and 3.
template <>
[[gnu::always_inline]] inline void small_dft<5>(double* re, double* im) {
  const double s1r = re[1] + re[4], s1i = im[1] + im[4];
  const double s2r = re[2] + re[3], s2i = im[2] + im[3];
  const double d1r = re[1] - re[4], d1i = im[1] - im[4];
  const double d2r = re[2] - re[3], d2i = im[2] - im[3];
  const double m1r = re[0] + cos_fifth * s1r + cos_two_fifths * s2r;
  const double m1i = im[0] + cos_fifth * s1i + cos_two_fifths * s2i;
  // For output 2 the angles double: a[2] is turned by four fifths, whose cosine is cos_fifth and
  // whose sine is -sin_fifth. Hence the swapped cosines here and the minus sign in n2.
  const double m2r = re[0] + cos_two_fifths * s1r + cos_fifth * s2r;
  const double m2i = im[0] + cos_two_fifths * s1i + cos_fifth * s2i;
  const double n1r = sin_fifth * d1r + sin_two_fifths * d2r;
  const double n1i = sin_fifth * d1i + sin_two_fifths * d2i;
  const double n2r = sin_two_fifths * d1r - sin_fifth * d2r;
  const double n2i = sin_two_fifths * d1i - sin_fifth * d2i;
  // Output 0 is stored after m1 and m2 are formed, as they need the old re[0] and im[0].
  re[0] = re[0] + s1r + s2r;
  im[0] = im[0] + s1i + s2i;
  re[1] = m1r + n1i;
  im[1] = m1i - n1r;
  re[4] = m1r - n1i;
  im[4] = m1i + n1r;
  re[2] = m2r + n2i;
  im[2] = m2i - n2r;
  re[3] = m2r - n2i;
  im[3] = m2i + n2r;
}

// The pass where the sub-transforms are one apart: the loop runs along q, the writes P apart.
template <int P>
[[gnu::always_inline]] inline void first_pass_body(const fast_layout& layout,
                                                   const fast_stage& stage,
                                                   const double* __restrict x_re,
                                                   const double* __restrict x_im,
                                                   double* __restrict y_re, double* __restrict y_im,
                                                   int q_begin, int q_end) {
  const int m = stage.count;
  // The twiddles lie in P - 1 rows of m, one row for each output t from 1 on. Output 0 has the
  // factor 1, so it has neither a row nor a product.
  const double* w_re = layout.twiddle_re() + stage.twiddles;
  const double* w_im = layout.twiddle_im() + stage.twiddles;
  // Butterfly q gathers P values m apart and writes its outputs side by side: with P = 4 and m =
  // 8, q = 3 reads 3, 11, 19 and 27 and writes 12 to 15. This regrouping in the passes is what
  // spares the transform a separate reordering step.
  for (int q = q_begin; q < q_end; ++q) {
    double re[P], im[P];
    for (int r = 0; r < P; ++r) {
      re[r] = x_re[q + r * m];
      im[r] = x_im[q + r * m];
    }
    small_dft<P>(re, im);
    y_re[P * q] = re[0];
    y_im[P * q] = im[0];
    for (int t = 1; t < P; ++t) {
      const double wr = w_re[(t - 1) * m + q], wi = w_im[(t - 1) * m + q];
      y_re[P * q + t] = re[t] * wr - im[t] * wi;
      y_im[P * q + t] = re[t] * wi + im[t] * wr;
    }
  }
}

// Any later pass: the loop runs along j, over stride consecutive values, one twiddle each row.
template <int P>
[[gnu::always_inline]] inline void pass_body(const fast_layout& layout, const fast_stage& stage,
                                             const double* __restrict x_re,
                                             const double* __restrict x_im, double* __restrict y_re,
                                             double* __restrict y_im, pass_piece piece) {
  const int s = stage.stride;
  const int m = stage.count;
  // The distance between the P inputs of a butterfly. With s = 4, m = 2 and P = 4, q = 1 reads
  // four runs starting at 4, 12, 20 and 28 and writes four runs starting at 16, 20, 24 and 28.
  const std::size_t row = static_cast<std::size_t>(s) * static_cast<std::size_t>(m);
  const double* w_re = layout.twiddle_re() + stage.twiddles;
  const double* w_im = layout.twiddle_im() + stage.twiddles;
  for (int q = piece.q_begin; q < piece.q_end; ++q) {
    // The twiddles depend on q and t but not on j, so they stay constant through the inner loop.
    // Entry 0 is neither set nor read.
    double wr[P], wi[P];
    for (int t = 1; t < P; ++t) {
      wr[t] = w_re[(t - 1) * m + q];
      wi[t] = w_im[(t - 1) * m + q];
    }
    const double* xr = x_re + static_cast<std::size_t>(s) * q;
    const double* xi = x_im + static_cast<std::size_t>(s) * q;
    double* yr = y_re + static_cast<std::size_t>(s) * P * q;
    double* yi = y_im + static_cast<std::size_t>(s) * P * q;
    // A narrower range of j lets several members work on the same q, each writing its own columns
    // of the P output runs.
    for (int j = piece.j_begin; j < piece.j_end; ++j) {
      double re[P], im[P];
      for (int r = 0; r < P; ++r) {
        re[r] = xr[j + r * row];
        im[r] = xi[j + r * row];
      }
      small_dft<P>(re, im);
      yr[j] = re[0];
      yi[j] = im[0];
      for (int t = 1; t < P; ++t) {
        yr[j + t * s] = re[t] * wr[t] - im[t] * wi[t];
        yi[j + t * s] = re[t] * wi[t] + im[t] * wr[t];
      }
    }
  }
}

// Turns the radix, known only at run time, into a template argument, so that the butterfly loops
// have a fixed length. The first pass is given no range of j: stride 1 leaves j = 0 alone, and
// run_pass cuts that pass along q, its rows being far shorter than piece_points.
[[gnu::always_inline]] inline void stage_body(const fast_layout& layout, const fast_stage& stage,
                                              const double* x_re, const double* x_im, double* y_re,
                                              double* y_im, pass_piece p) {
  const bool first = stage.stride == 1;
  switch (stage.radix) {
    case 2:
      return first ? first_pass_body<2>(layout, stage, x_re, x_im, y_re, y_im, p.q_begin, p.q_end)
                   : pass_body<2>(layout, stage, x_re, x_im, y_re, y_im, p);
    case 3:
      return first ? first_pass_body<3>(layout, stage, x_re, x_im, y_re, y_im, p.q_begin, p.q_end)
                   : pass_body<3>(layout, stage, x_re, x_im, y_re, y_im, p);
    case 4:
      return first ? first_pass_body<4>(layout, stage, x_re, x_im, y_re, y_im, p.q_begin, p.q_end)
                   : pass_body<4>(layout, stage, x_re, x_im, y_re, y_im, p);
    // Whatever is not 2, 3 or 4 runs as radix 5, so a new radix needs a case here as well as its
    // own small_dft.
    default:
      return first ? first_pass_body<5>(layout, stage, x_re, x_im, y_re, y_im, p.q_begin, p.q_end)
                   : pass_body<5>(layout, stage, x_re, x_im, y_re, y_im, p);
  }
}

// 2X[k] = E[k] + w^k O[k] with E = Z[k] + conj(Z[M-k]), O = -i (Z[k] - conj(Z[M-k])); X[M-k]
// follows from the same two terms, as conj(E - w^k O).
[[gnu::always_inline]] inline void join_body(const fast_layout& layout,
                                             const double* __restrict z_re,
                                             const double* __restrict z_im, double* __restrict x_re,
                                             double* __restrict x_im, int k_begin, int k_end) {
  const int m = layout.half;
  const double* w_re = layout.join_re();
  const double* w_im = layout.join_im();
  // Each k writes both X[k] and X[M-k], so k need go no further than M/2, and separate ranges of k
  // write separate places. With M even, k = M/2 is its own mirror and the second pair of writes
  // stands. k = 0 must stay out, as it would read Z[M], which is not one of the M values of Z.
  for (int k = k_begin; k < k_end; ++k) {
    const double cr = z_re[m - k], ci = -z_im[m - k];
    const double er = z_re[k] + cr, ei = z_im[k] + ci;
    const double o_re = z_im[k] - ci, o_im = cr - z_re[k];
    const double pr = w_re[k] * o_re - w_im[k] * o_im;
    const double pi = w_re[k] * o_im + w_im[k] * o_re;
    x_re[k] = er + pr;
    x_im[k] = ei + pi;
    x_re[m - k] = er - pr;
    x_im[m - k] = pi - ei;
  }
}

// Z'[k] = E + i D conj(w^k), E = Y[k] + conj(Y[M-k]), D = Y[k] - conj(Y[M-k]): twice the
// values whose transform gives the even and odd samples.
[[gnu::always_inline]] inline void split_body(const fast_layout& layout,
                                              const double* __restrict y_re,
                                              const double* __restrict y_im,
                                              double* __restrict z_re, double* __restrict z_im,
                                              int k_begin, int k_end) {
  const int m = layout.half;
  const double* w_re = layout.join_re();
  const double* w_im = layout.join_im();
  // Each k writes Z'[k] alone, so k runs over 0 to M - 1, and k = 0 reads Y[M], the last of M + 1
  // values. The two arrays must be separate: in place, Z'[1] would replace Y[1], which k = M - 1
  // still needs.
  for (int k = k_begin; k < k_end; ++k) {
    const double cr = y_re[m - k], ci = -y_im[m - k];
    const double er = y_re[k] + cr, ei = y_im[k] + ci;
    const double dr = y_re[k] - cr, di = y_im[k] - ci;
    // This is D * conj(w^k); the factor i is applied in the stores below, where -o_im goes to the
    // real part and o_re to the imaginary part.
    const double o_re = dr * w_re[k] + di * w_im[k];
    const double o_im = di * w_re[k] - dr * w_im[k];
    z_re[k] = er - o_im;
    z_im[k] = ei + o_re;
  }
}

[[gnu::always_inline]] inline void multiply_body(double* __restrict y_re, double* __restrict y_im,
                                                 const double* __restrict h_re,
                                                 const double* __restrict h_im, int k_begin,
                                                 int k_end) {
  // Both parts are computed before either is stored, since each needs both old parts. The
  // __restrict promise means y and h may not overlap, so a spectrum cannot be squared by passing
  // it twice.
  for (int k = k_begin; k < k_end; ++k) {
    const double r = y_re[k] * h_re[k] - y_im[k] * h_im[k];
    const double i = y_re[k] * h_im[k] + y_im[k] * h_re[k];
    y_re[k] = r;
    y_im[k] = i;
  }
}

// The second argument is a kernel's parameter list and the third the same names passed on. A
// change to a body's signature has to be carried through both lists and the matching
// SPECTRAL_KERNEL_CALL.
SPECTRAL_KERNEL_FORMS(stage,
                      (const fast_layout& layout, const fast_stage& stage, const double* x_re,
                       const double* x_im, double* y_re, double* y_im, pass_piece piece),
                      (layout, stage, x_re, x_im, y_re, y_im, piece))
SPECTRAL_KERNEL_FORMS(join,
                      (const fast_layout& layout, const double* z_re, const double* z_im,
                       double* x_re, double* x_im, int k_begin, int k_end),
                      (layout, z_re, z_im, x_re, x_im, k_begin, k_end))
SPECTRAL_KERNEL_FORMS(split,
                      (const fast_layout& layout, const double* y_re, const double* y_im,
                       double* z_re, double* z_im, int k_begin, int k_end),
                      (layout, y_re, y_im, z_re, z_im, k_begin, k_end))
SPECTRAL_KERNEL_FORMS(multiply,
                      (double* y_re, double* y_im, const double* h_re, const double* h_im,
                       int k_begin, int k_end),
                      (y_re, y_im, h_re, h_im, k_begin, k_end))

// A task's share of a pass: about this many points, enough that handing it out costs little
// beside it, few enough that 2^17 points make a task for each of 15 threads.
constexpr int piece_points = 1 << 13;

// The ranges [begin, end) that cut [first, last) into pieces of about grain, each run by task().
template <class Task>
void in_ranges(work_team& team, int first, int last, int grain, Task&& task) {
  const int total = last - first;
  if (total <= 0) return;
  // With one member or no more than one piece of work, the task runs directly on the caller,
  // without handing anything to the team.
  if (team.size() == 1 || total <= grain) return task(first, last);
  // Rounding up keeps every piece at or below grain, and multiplying before dividing spreads the
  // remainder: 20000 values with grain 8192 make 3 pieces, cut at 6666 and 13333. Neighbours
  // compute their common bound by the same formula, so no value is missed or run twice.
  const int pieces = (total + grain - 1) / grain;
  team.for_each(pieces, [&](int i) {
    // The product needs long long: with 2^22 values in 512 pieces, the last one is 2^31, past the
    // range of a 32-bit int.
    const int begin = first + static_cast<int>(static_cast<long long>(total) * i / pieces);
    const int end = first + static_cast<int>(static_cast<long long>(total) * (i + 1) / pieces);
    task(begin, end);
  });
}

// One pass shared by the team. A piece is a range of q with every j where a row of stride
// values is short, else a range of j in one q; each output is written by one piece, with the
// same operations whatever the cut.
void run_pass(const fast_layout& layout, const fast_stage& stage, split_array from, split_array to,
              work_team& team) {
  const int m = stage.count, s = stage.stride;
  const auto run = [&](pass_piece piece) {
    SPECTRAL_KERNEL_CALL(layout.avx2, stage,
                         (layout, stage, from.re, from.im, to.re, to.im, piece));
  };
  // The points that one q reads and writes, which decides along which index the pass is cut.
  const long long row_points = static_cast<long long>(s) * stage.radix;
  if (team.size() == 1) return run({0, m, 0, s});
  if (row_points < piece_points) {
    // With stride 64 and radix 4 a row is 256 points, so a piece takes about 32 values of q.
    const int rows = static_cast<int>(std::max<long long>(1, piece_points / row_points));
    return in_ranges(team, 0, m, rows, [&](int q0, int q1) { run({q0, q1, 0, s}); });
  }
  // Late passes have few values of q, down to one in the last, so cutting along q alone would
  // leave helpers idle. With stride 4096 and radix 4 a row is 16384 points and gets 2 cuts, j from
  // 0 to 2048 and from 2048 to 4096.
  const int cuts = static_cast<int>((row_points + piece_points - 1) / piece_points);
  team.for_each(m * cuts, [&](int i) {
    const int q = i / cuts, c = i % cuts;
    run({q, q + 1, static_cast<int>(static_cast<long long>(s) * c / cuts),
         static_cast<int>(static_cast<long long>(s) * (c + 1) / cuts)});
  });
}

}  // namespace

// Each pass reads one array and writes the other, so both are overwritten, and the result lies in
// data after an even number of passes and in work after an odd number. Callers must go on with the
// returned pair. The two arrays may not overlap, and a pass starts only when the one before is
// done, as it reads what all of its pieces wrote.
split_array run_fast_stages(const fast_layout& layout, split_array data, split_array work,
                            work_team& team) {
  for (const fast_stage& stage : layout.stages) {
    run_pass(layout, stage, data, work, team);
    const split_array done = work;
    work = data;
    data = done;
  }
  return data;
}

void join_real_halves(const fast_layout& layout, const double* z_re, const double* z_im,
                      double* x_re, double* x_im, work_team& team) {
  const int m = layout.half;
  // Z[0] = a + ib holds the sum a of the even samples and b of the odd ones, so X[0] = a + b and
  // X[M] = a - b. Both are real, and doubled like the other values.
  x_re[0] = (z_re[0] + z_im[0]) * 2.0;
  x_im[0] = 0.0;
  x_re[m] = (z_re[0] - z_im[0]) * 2.0;
  x_im[m] = 0.0;
  // The end m / 2 + 1 takes in the middle value. The grain is halved because each k produces two
  // outputs.
  in_ranges(team, 1, m / 2 + 1, piece_points / 2, [&](int k0, int k1) {
    SPECTRAL_KERNEL_CALL(layout.avx2, join, (layout, z_re, z_im, x_re, x_im, k0, k1));
  });
}

// Doubles once more: at k = 0, the join's 2(a + b) and 2(a - b) come back as 4a and 4b. In a
// convolution the signal's 2, the response's 2/(4L) and the 2 here multiply to 2/L = 1/M, which
// cancels the factor M of the unscaled inverse.
void split_real_halves(const fast_layout& layout, const double* y_re, const double* y_im,
                       double* z_re, double* z_im, work_team& team) {
  in_ranges(team, 0, layout.half, piece_points, [&](int k0, int k1) {
    SPECTRAL_KERNEL_CALL(layout.avx2, split, (layout, y_re, y_im, z_re, z_im, k0, k1));
  });
}

// The product replaces y. For a spectrum that goes on to split_real_halves, count must be M + 1,
// since Y[M] is read there too.
void multiply_spectrum(const fast_layout& layout, double* y_re, double* y_im, const double* h_re,
                       const double* h_im, int count, work_team& team) {
  in_ranges(team, 0, count, piece_points, [&](int k0, int k1) {
    SPECTRAL_KERNEL_CALL(layout.avx2, multiply, (y_re, y_im, h_re, h_im, k0, k1));
  });
}

}  // namespace spectral::detail
