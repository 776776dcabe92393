/*
 * Reserves, advises and releases large memory blocks in units of 2 MiB pages. On Linux a
 * reservation maps more than it needs, trims it to an aligned range and then advises that range;
 * elsewhere aligned operator new and delete serve instead.
 */
#include "huge_pages.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace spectral::detail {

void advise_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up and end rounds down, so neighbouring memory is not advised: 6 MiB from address
  // 3 MiB gives 4 to 8 MiB. A range without a whole aligned page gives nothing.
  const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(huge_page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void* reserve_huge_pages(std::size_t bytes) {
  constexpr std::size_t huge_page = std::size_t{1} << 21;
#if defined(__linux__)
  // Enough to find an aligned start in; the ends outside it go back at once.
  const std::size_t span = bytes + huge_page;
  void* block = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (begin + huge_page - 1) & ~(huge_page - 1);
  // For 4 MiB mapped at 3 MiB, the span ends at 9 MiB; 3 to 4 and 8 to 9 are unmapped.
  if (aligned > begin) munmap(block, aligned - begin);
  const std::uintptr_t end = begin + span, used_end = aligned + bytes;
  if (end > used_end) munmap(reinterpret_cast<void*>(used_end), end - used_end);
  void* data = reinterpret_cast<void*>(aligned);
#else
  void* data = ::operator new (bytes, std::align_val_t{huge_page});
#endif
  advise_huge_pages(data, bytes);
  return data;
}

void release_huge_pages(void* data, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__)
  // Needs the same bytes as the reservation, since the trimmed ends are already gone.
  munmap(data, bytes);
#else
  ::operator delete (data, std::align_val_t{std::size_t{1} << 21});
#endif
}

}  // namespace spectral::detail
