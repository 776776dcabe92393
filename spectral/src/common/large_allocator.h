// Room for the library's large arrays.
#ifndef SPECTRAL_LARGE_ALLOCATOR_H
#define SPECTRAL_LARGE_ALLOCATOR_H

#include <cstddef>
#include <new>
#include <utility>

#include "spectral/memory.h"

namespace spectral::detail {

// Storage for large arrays of both arithmetics, cache-line aligned; from a megabyte on, whole huge
// pages straight from the system, so that a fresh array of a few megabytes costs a few page
// faults instead of a thousand (measured: page faults were half the time of a 10 s conversion)
// and goes back to the system when freed (from an allocator's arenas, a batch's 8 threads held
// 590 MB). Values are left uninitialised until written.
template <class T>
struct large_allocator {
  using value_type = T;
  static constexpr std::size_t huge_page = std::size_t{1} << 21;
  static constexpr std::size_t huge_from = std::size_t{1} << 20;

  large_allocator() = default;
  template <class U>
  large_allocator(const large_allocator<U>&) noexcept {}

  static std::size_t bytes_for(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    return bytes < huge_from ? bytes : (bytes + huge_page - 1) / huge_page * huge_page;
  }
  T* allocate(std::size_t n) {
    const std::size_t bytes = bytes_for(n);
    if (bytes >= huge_from) return static_cast<T*>(reserve_huge_pages(bytes));
    return static_cast<T*>(::operator new (bytes, std::align_val_t{64}));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = bytes_for(n);
    if (bytes >= huge_from) return release_huge_pages(p, bytes);
    ::operator delete (p, std::align_val_t{64});
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const large_allocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace spectral::detail

#endif
