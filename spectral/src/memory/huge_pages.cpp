/*
 * Hands out memory aligned to huge_page_bytes and hints to Linux to back it with huge pages.
 * Reserving rounds the size up, obtains the block and passes it to the advising function, which
 * also works alone on other memory. Releasing repeats the rounding, so it needs the size given
 * when reserving.
 */
#include <cstdint>
#include <new>

#include "spectral/memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace spectral {

namespace {

std::size_t whole_huge_pages(std::size_t bytes) {
  return (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
}

}  // namespace

void advise_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // The start rounds up and the end down, so only whole huge pages inside the range are advised; a
  // range holding none is skipped.
  const std::uintptr_t first = (begin + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(huge_page_bytes - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void* reserve_huge_pages(std::size_t bytes) {
  bytes = whole_huge_pages(bytes);
#if defined(__linux__)
  // Enough to find an aligned start in; the ends outside it go back at once.
  const std::size_t span = bytes + huge_page_bytes;
  void* block = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (begin + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
  // For two huge pages of data the span is three: a block starting half a page past a boundary
  // loses half a page here and half at the end.
  if (aligned > begin) munmap(block, aligned - begin);
  const std::uintptr_t end = begin + span, used_end = aligned + bytes;
  if (end > used_end) munmap(reinterpret_cast<void*>(used_end), end - used_end);
  void* data = reinterpret_cast<void*>(aligned);
#else
  void* data = ::operator new (bytes, std::align_val_t{huge_page_bytes});
#endif
  advise_huge_pages(data, bytes);
  return data;
}

void release_huge_pages(void* data, [[maybe_unused]] std::size_t bytes) noexcept {
  if (data == nullptr) return;
#if defined(__linux__)
  munmap(data, whole_huge_pages(bytes));
#else
  ::operator delete (data, std::align_val_t{huge_page_bytes});
#endif
}

}  // namespace spectral
