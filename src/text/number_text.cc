// Temporary stand-in until the exact number rules land; not exact for ties.
#include "text/text.h"
#include <cstdio>
#include <cmath>
namespace korvante {
Text NumberText(float x) {
  if (x == 0) return " 0";
  double v = static_cast<double>(x); char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", std::fabs(v));
  std::string s(buf);
  if (s.size() > 2 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
  return (v < 0 ? "-" : " ") + s;
}
Text TrimmedNumberText(float x) { Text t = NumberText(x); if (t[0] == ' ') t.erase(0, 1); return t; }
}
