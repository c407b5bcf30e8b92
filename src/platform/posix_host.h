// What the POSIX files of the platform share, kept from the rest of the code: names found
// without regard to A-Z case, and the loops over read and write that retry EINTR.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace korvante::platform::posix {

// The path of an existing entry for `path`, found component by component without
// regard to A-Z case when the exact path does not exist; the exact path otherwise.
std::string ResolveExisting(const std::string& path);

// Whether the directory that would hold `path` is missing, to tell the two "not found"s apart.
bool ParentMissing(const std::string& path);

// One read of up to `size` bytes, retried on EINTR: how many, 0 at the end; -1 with errno's
// value in `error`.
long long ReadOnce(Handle handle, char* buffer, std::size_t size, int& error);

// Writes every byte, retried on EINTR and partial writes; 0, or errno's value.
int WriteEvery(Handle handle, const char* bytes, std::size_t size);

// Closes the descriptor, never retried (it is gone either way on Linux); 0, or errno's value.
int CloseOnce(Handle handle);

}  // namespace korvante::platform::posix
