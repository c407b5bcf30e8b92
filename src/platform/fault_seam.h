// The fault seam of the test build: each call of the host of a kind below is counted, and
// one of them can be told to fail with a given error, so that a test can fail every call
// in turn. The program itself is built without it, and then every call goes through.
#pragma once

namespace korvante::platform::seam {

enum class Call { Open, Create, Read, ReadAt, Write, Close, Seek, Hold, Thread, Memory, Folder, Start,
                  Entry, List };

#if defined(KORVANTE_FAULT_SEAM)
// The host's error (errno, or a Windows error code) this call is to fail with; 0 when it
// goes through.
int Fault(Call call);
#else
constexpr int Fault(Call) { return 0; }
#endif

}  // namespace korvante::platform::seam
