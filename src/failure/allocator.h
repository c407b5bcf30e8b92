// Inside failure: whether the program's own allocation functions (allocator.cc) stand in
// this build, and the mark by which the report's room makes the linker take them.
#pragma once

// The sanitizer builds keep their own, which report a lack of memory themselves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANTE_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANTE_OWN_ALLOCATOR 0
#endif
#endif
#ifndef KORVANTE_OWN_ALLOCATOR
#define KORVANTE_OWN_ALLOCATOR 1
#endif

namespace korvante {

// Whether they stand in this build; defined beside them and looked at (hence volatile:
// the look stays, also through link-time optimisation) where the report's room is kept,
// so that nothing links the room without them.
extern const volatile bool kOwnAllocator;

}  // namespace korvante
