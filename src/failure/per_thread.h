// What a thread keeps of its own, and how: the one rule for every per-thread record of
// the program, each of which cites it.
//
// A thread other than a run's may do what a run does (the tile tool checks several
// sources at once), so whatever a run keeps for itself is the calling thread's:
// - A record looked at for every line (the channels' tables) sits behind a pointer of the
//   thread's, constant-initialised, so a look costs one load more and never a test of
//   the thread's start. Where the host makes every look at a thread's storage a call
//   (MinGW's g++ emulates it), the pointer is the process's instead, and the threads that
//   take a set of their own take turns: KORVANTE_EVERY_LOOK_OF_THREAD is then empty and
//   KORVANTE_THREADS_TAKE_TURNS is 1.
// - A record looked at once a block or once a run (the job lanes' queues, the report's
//   room, the working folder's holder) is `constinit thread_local` on every host: a call
//   per block costs nothing that shows.
// - Whatever a thread takes of its own is given back by the destructor of what took it,
//   so an end by an exception (a lack of memory among them) leaves nothing taken.
#pragma once

#if defined(__MINGW32__) && !defined(__clang__)
#define KORVANTE_EVERY_LOOK_OF_THREAD
#define KORVANTE_THREADS_TAKE_TURNS 1
#else
#define KORVANTE_EVERY_LOOK_OF_THREAD thread_local
#define KORVANTE_THREADS_TAKE_TURNS 0
#endif
