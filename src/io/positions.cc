// Reads at byte positions: a file open for positions is read where its reader asks, with
// nothing held in io; whoever reads it keeps what it has read.
#include "io/channels.h"

namespace korvante {

long long ReadAt(Channel channel, std::uint64_t offset, char* bytes, std::size_t size, Failure& failure) {
  const channels::Entry& entry = channels::EntryOf(channel);
  if (entry.mode != channels::Mode::Positions) {
    failure = Failure::InvalidCall;
    return -1;
  }
  return platform::ReadAt(entry.handle, offset, bytes, size, failure);
}

}  // namespace korvante
