// A sample OS/2 desktop built from scratch: drive C: with the system's
// directories and a desktop tree, and the user and system profiles with
// the applications an installed system keeps, written through the profile
// engine. Tests and the run script use it so that the program shows real
// profile data without an OS/2 disk.
#pragma once

#include <string>

namespace fixture {

// The sample's profiles as the program names them on drive C:.
constexpr const char* kSampleUserIni = "C:\\OS2\\OS2.INI";
constexpr const char* kSampleSystemIni = "C:\\OS2\\OS2SYS.INI";

// Builds the sample under cRoot, the host directory that drive C: is to
// map to (created when missing; files already there are replaced).
// The profiles get a start-up logo time of logoMs. FALSE, with the reason
// in *error, when a directory, a file or a profile write failed.
bool BuildSampleDesktop(const std::string& cRoot, std::string* error, int logoMs = 1000);

// The environment that shows the sample: "C=<cRoot>" for OS2_DRIVES.
std::string SampleDriveMap(const std::string& cRoot);

}  // namespace fixture
