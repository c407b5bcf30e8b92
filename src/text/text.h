// The text and number rules that every part of the program shares: number text and
// number reading, positions and pieces, and the lower-case form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "failure/failure.h"

// The scans of blocks and short lines use SSE2 vectors where the build targets them
// (every x86-64 CPU has them); a build with KORVANTE_PORTABLE takes the plain loops,
// which give the same results on any CPU.
#if !defined(KORVANTE_PORTABLE) && (defined(__SSE2__) || defined(_M_X64))
#define KORVANTE_SSE2 1
#endif

// Keeps a rarely taken path out of the short function that calls it, whose fast path
// then needs no stack frame (GCC and clang; other compilers decide for themselves).
#if defined(__GNUC__)
#define KORVANTE_NOINLINE [[gnu::noinline]]
#else
#define KORVANTE_NOINLINE
#endif

// Checks of what the code relies on where no type can say it: on in the sanitizer
// builds (KORVANTE_CHECKS) and in any build without NDEBUG, nothing in a release build.
#if defined(KORVANTE_CHECKS) || !defined(NDEBUG)
#define KORVANTE_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::korvante::AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define KORVANTE_ASSERT(condition) static_cast<void>(0)
#endif

namespace korvante {

// A check of KORVANTE_ASSERT that does not hold: says which on standard error and aborts.
[[noreturn]] inline void AssertionFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

// Texts are byte strings: any byte, no terminator. Positions are 1-based, 0 is "none".
using Text = std::string;
using Position = std::int64_t;

// --- numbers -----------------------------------------------------------------------

// The number text: " 0", " .5", "-.5", " 1.234568E+07": 7 significant digits, exact.
Text NumberText(float x);
// Writes the number text into `out`, which has room for kNumberTextMax bytes; returns
// its length.
inline constexpr int kNumberTextMax = 16;
int NumberTextInto(float x, char* out);
// The number text without its leading blank (a negative value keeps its "-").
Text TrimmedNumberText(float x);
// The number at the start of `t`, 0 when there is none; "Überlauf" when it does not
// fit a single.
double ReadNumber(std::string_view t, Place place);
// The greatest whole number not above x.
double Floor(double x);

// --- pieces ------------------------------------------------------------------------

// Position of the first `p` in `t` at or after `start`; "Funktionsaufruf unzulässig"
// when `start` is below 1 (and `t` not empty).
Position FindText(Position start, std::string_view t, std::string_view p, Place place);
Position FindText(std::string_view t, std::string_view p);
// The pieces end the run with "Funktionsaufruf unzulässig" for a negative length or a
// start below 1; they never clamp such an argument.
Text LeftPart(std::string_view t, Position n, Place place);
Text RightPart(std::string_view t, Position n, Place place);
Text MidPart(std::string_view t, Position s, Position n, Place place);
// The piece that MidPart gives, without copying it.
std::string_view MidView(std::string_view t, Position s, Position n, Place place);
// The number read from that piece, stored as a single.
float ReadNumberPiece(std::string_view t, Position s, Position n, Place piece, Place number);
Position TextLength(std::string_view t);
// The length of a name as the user sees it: a UTF-8 console sends a character of several
// bytes, and it counts once. A name that is no UTF-8 counts its bytes.
std::size_t CharacterCount(std::string_view text);
// A-Z and the capitals of code page 850 to their small letters; same length.
Text LowerCase(std::string_view t);
void LowerCaseInto(std::string_view t, Text& out);
// The position of an ASCII lower-case keyword in LowerCase(t), found without building
// the lower-case form: no capital of code page 850 lower-cases to an ASCII byte.
Position FindKeyword(std::string_view t, std::string_view keyword);

}  // namespace korvante
