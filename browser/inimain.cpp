// The entry of VELTRANE and VELSAFE: one source, compiled once with Safe
// Mode off and once with it on.
#include <cstdlib>

#include "browser/inimain.h"

#ifndef VELTRANE_SAFE_MODE
#define VELTRANE_SAFE_MODE 0
#endif

int main(int argc, char** argv) { std::exit(IniMain(argc, argv, VELTRANE_SAFE_MODE)); }
