// A module that returns at once.
#include "dosrt.h"

extern "C" int dos_main() { return 0; }
