// The core library runs the program's dump dialog and reads the program's
// string table; the core tests take those resource tables in directly,
// since the tables register themselves only where their objects are linked.
#include "resources/inidlg101.cpp"
#include "resources/inistrings.cpp"
