// Room for large arrays, backed by huge pages where the system offers them.
#ifndef TIVORNA_IO_LARGE_VECTOR_H
#define TIVORNA_IO_LARGE_VECTOR_H

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "spectral/memory.h"

namespace tivorna {

// The library's one helper for huge pages (spectral/memory.h): a hint on memory just reserved.
using spectral::advise_huge_pages;

// An allocator whose resize leaves new elements of a trivial type unset, for arrays written in
// full before they are read: clearing hundreds of megabytes first costs a pass over memory and
// puts every page fault on one thread, where the writer may be many.
template <class T>
struct uninitialised_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = uninitialised_allocator<U>;
  };
  uninitialised_allocator() = default;
  template <class U>
  uninitialised_allocator(const uninitialised_allocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A run's arrays reach hundreds of megabytes; with ordinary pages, faulting them in costs as
// much as a good part of the convolution.
template <class T, class Allocator>
void reserve_large(std::vector<T, Allocator>& values, std::size_t count) {
  values.reserve(count);
  advise_huge_pages(values.data(), values.capacity() * sizeof(T));
}

}  // namespace tivorna

#endif
