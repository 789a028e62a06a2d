// The process entry shared by both builds.
#pragma once

// Runs the program with the build's Safe Mode flag and returns the exit
// code: 0 after a normal end or a start-up ended by a message box, 1 when
// the start-up failed.
int IniMain(int argc, char** argv, int fSafeBuild);

// Kept in a source file of its own; the entry calls it first.
void VeltrObj();
