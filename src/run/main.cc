// The program's entry: everything happens in RunProgram; only here does the process end.
#include "run/run.h"

int main() { return korvante::RunProgram(); }
