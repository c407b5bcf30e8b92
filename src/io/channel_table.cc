// The table of open files on channels: opening a file in a mode, "Datei bereits
// geöffnet" for a file the program holds open, and the closing of one channel or of
// everything at the end.
#include <array>
#include <mutex>

#include "io/channels.h"

namespace korvante {

namespace channels {
namespace {

Records<Entry> process_table;
constinit KORVANTE_EVERY_LOOK_OF_THREAD Records<Entry>* table = &process_table;

}  // namespace

Entry& EntryOf(Channel channel) { return (*table)[IndexOf(channel)]; }

void* TakeOwnEntries() { return TakeOwnRecords(table); }
void DropOwnEntries(void* previous) { DropOwnRecords(table, previous); }

}  // namespace channels

namespace {

using channels::Entry;
using channels::Mode;

// Writes out what waits and closes the file; the channel is closed whatever happens.
// Returns the first failure.
Failure Release(Channel channel) {
  // The job threads let go of the channel's blocks first.
  platform::WaitForJobs();
  Entry& entry = channels::EntryOf(channel);
  Failure failure = Failure::None;
  if (entry.mode == Mode::LineOutput) failure = channels::WriteOutRest(channel);
  if (entry.mode != Mode::Discard) {
    const Failure close_failure = platform::Close(entry.handle);
    if (failure == Failure::None) failure = close_failure;
  }
  channels::ForgetLineInput(channel);
  channels::ForgetLineOutput(channel);
  entry = Entry{};
  return failure;
}

// True when a channel holds the file open; in `mode` only, unless it is Closed (any).
bool OpenOnAChannel(const platform::FileIdentity& identity, Mode mode) {
  for (Channel channel = 1; channel < static_cast<Channel>(channels::kChannels); ++channel) {
    const Entry& entry = channels::EntryOf(channel);
    if (entry.mode != Mode::Closed && (mode == Mode::Closed || entry.mode == mode) &&
        platform::SameFile(entry.identity, identity))
      return true;
  }
  return false;
}

void Install(Channel channel, platform::Handle handle, Mode mode, Place place) {
  Entry& entry = channels::EntryOf(channel);
  if (entry.mode != Mode::Closed) {
    platform::Close(handle);
    FatalError(Failure::FileAlreadyOpen, place);
  }
  entry.mode = mode;
  entry.handle = handle;
  entry.identity = platform::IdentityOf(handle);
  if (mode == Mode::LineInput) channels::StartLineInput(channel, handle);
  if (mode == Mode::LineOutput) channels::StartLineOutput(channel, handle, false);
}

// Opens for reading; a file that is open for writing cannot be read at the same time.
Failure OpenReading(Channel channel, std::string_view name, Mode mode, Place place) {
  SettleWrites();
  platform::Opened opened = platform::OpenExisting(name);
  if (opened.failure != Failure::None) return opened.failure;
  if (OpenOnAChannel(platform::IdentityOf(opened.handle), Mode::LineOutput)) {
    platform::Close(opened.handle);
    return Failure::FileAlreadyOpen;
  }
  Install(channel, opened.handle, mode, place);
  return Failure::None;
}

}  // namespace

bool TryOpenForInput(Channel channel, std::string_view name) {
  return OpenReading(channel, name, Mode::LineInput, places::kUnplaced) == Failure::None;
}

void OpenForInput(Channel channel, std::string_view name, Place place) {
  Failure failure = OpenReading(channel, name, Mode::LineInput, place);
  if (failure != Failure::None) FatalError(failure, place);
}

void OpenForPositions(Channel channel, std::string_view name, Place place) {
  Failure failure = OpenReading(channel, name, Mode::Positions, place);
  if (failure != Failure::None) FatalError(failure, place);
}

void CreateForOutput(Channel channel, std::string_view name, bool replace, Place place) {
  SettleWrites();
  // A file we hold open is never touched, whatever name, link or letter case reaches it.
  platform::FileIdentity identity;
  if (platform::IdentityOfName(name, identity) && OpenOnAChannel(identity, Mode::Closed))
    FatalError(Failure::FileAlreadyOpen, place);
  // Replacing takes the name, never the file behind it: a link of that name to some
  // other file is removed, and what it pointed to stays as it was.
  if (replace && platform::EntryExists(name)) {
    Failure failure = platform::RemoveEntry(name);
    if (failure != Failure::None) FatalError(failure, place);
  }
  platform::Opened opened = platform::CreateNew(name);
  if (opened.failure != Failure::None) FatalError(opened.failure, place);
  Install(channel, opened.handle, Mode::LineOutput, place);
}

void OpenDiscarding(Channel channel, Place place) {
  Entry& entry = channels::EntryOf(channel);
  if (entry.mode != Mode::Closed) FatalError(Failure::FileAlreadyOpen, place);
  entry.mode = Mode::Discard;
  channels::StartLineOutput(channel, platform::kNoHandle, true);
}

void CloseChannel(Channel channel, Place place) {
  SettleWrites();
  if (channels::EntryOf(channel).mode == Mode::Closed) return;
  Failure failure = Release(channel);
  if (failure != Failure::None) FatalError(failure, place);
}

void CloseAllChannels(Place place) {
  for (Channel channel = 1; channel < static_cast<Channel>(channels::kChannels); ++channel)
    CloseChannel(channel, place);
}

void CloseAllChannelsQuietly() {
  for (Channel channel = 1; channel < static_cast<Channel>(channels::kChannels); ++channel)
    if (channels::EntryOf(channel).mode != Mode::Closed) Release(channel);
}

bool LengthOfFile(std::string_view name, std::uint64_t& length) {
  platform::Opened opened = platform::OpenExisting(name);
  if (opened.failure != Failure::None) return false;
  const bool known = platform::LengthOf(opened.handle, length);
  return platform::Close(opened.handle) == Failure::None && known;
}

Text FileNameOfAnswer(std::string_view answer) { return platform::NameOfAnswer(answer); }

bool CanOpenForReading(std::string_view name) {
  platform::Opened opened = platform::OpenExisting(name);
  if (opened.failure != Failure::None) return false;
  return platform::Close(opened.handle) == Failure::None;
}

#if KORVANTE_THREADS_TAKE_TURNS
namespace {
std::mutex turn;
}  // namespace

ThreadChannels::Turn::Turn() { turn.lock(); }
ThreadChannels::Turn::~Turn() { turn.unlock(); }
#else
ThreadChannels::Turn::Turn() {}
ThreadChannels::Turn::~Turn() {}
#endif

ThreadChannels::OwnEntries::OwnEntries() : previous(channels::TakeOwnEntries()) {}
ThreadChannels::OwnEntries::~OwnEntries() { channels::DropOwnEntries(previous); }
ThreadChannels::OwnLineInputs::OwnLineInputs() : previous(channels::TakeOwnLineInputs()) {}
ThreadChannels::OwnLineInputs::~OwnLineInputs() { channels::DropOwnLineInputs(previous); }
ThreadChannels::OwnLineOutputs::OwnLineOutputs() : previous(channels::TakeOwnLineOutputs()) {}
ThreadChannels::OwnLineOutputs::~OwnLineOutputs() { channels::DropOwnLineOutputs(previous); }

ThreadChannels::ThreadChannels() = default;

// The thread's files are closed and its lanes idle before its sets go (the members, in
// the order opposite to their taking).
ThreadChannels::~ThreadChannels() {
  CloseAllChannelsQuietly();
  platform::WaitForJobs();
}

}  // namespace korvante
