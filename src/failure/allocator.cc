// The allocation functions of the program. A throwing one that finds no memory lets go of
// the report's room before it throws, so the throw finds room; a nothrow one only says
// so, and leaves the room alone, as its caller goes on without the memory.
#include "failure/allocator.h"

#include <cstdlib>
#include <new>

#include "failure/failure.h"

#if defined(_WIN32)
#include <malloc.h>
#endif
#if defined(KORVANTE_FAULT_SEAM)
#include "platform/fault_seam.h"  // the test build only, which sees every folder
#endif

namespace korvante {

const volatile bool kOwnAllocator = KORVANTE_OWN_ALLOCATOR != 0;

}  // namespace korvante

#if KORVANTE_OWN_ALLOCATOR
namespace {

#if defined(KORVANTE_FAULT_SEAM)
// The test build's seam fails a block's memory (what a channel or a tile block takes) as
// it fails a call of the host.
bool BlockMemoryFails(std::size_t size) {
  constexpr std::size_t kBlockMemory = 32 * 1024;
  return size >= kBlockMemory &&
         korvante::platform::seam::Fault(korvante::platform::seam::Call::Memory) != 0;
}
#else
constexpr bool BlockMemoryFails(std::size_t) { return false; }
#endif

void* Allocate(std::size_t size) noexcept {
  if (BlockMemoryFails(size)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) noexcept {
  if (BlockMemoryFails(size)) return nullptr;
  const auto alignment = static_cast<std::size_t>(align);
  if (size == 0) size = 1;
#if defined(_WIN32)
  return _aligned_malloc(size, alignment);
#else
  void* p = nullptr;
  return ::posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) == 0 ? p : nullptr;
#endif
}

void FreeAligned(void* p) noexcept {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

[[noreturn]] void NoMemory() {
  korvante::ReleaseReportRoom();
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  NoMemory();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  NoMemory();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = AllocateAligned(size, align)) return p;
  NoMemory();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = AllocateAligned(size, align)) return p;
  NoMemory();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
#endif
