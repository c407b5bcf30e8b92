// Temporary stand-in until the exact number rules land; not exact for ties.
#include "text/text.h"
#include <charconv>
#include <cmath>
namespace korvante {
double Floor(double x) { return std::floor(x); }
double ReadNumber(std::string_view t, Place) {
  std::string s; for (char c : t) if (c!=' '&&c!='\t'&&c!='\r'&&c!='\n') s+=c;
  double v = 0; std::from_chars(s.data(), s.data()+s.size(), v); return v;
}
}
