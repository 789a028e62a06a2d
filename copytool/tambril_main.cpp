/*
 * Hands the command line to TambrilMain, whose result becomes the exit status.
 */
#include "copytool/tambril.h"

int main(int argc, char** argv) { return TambrilMain(argc, argv); }
