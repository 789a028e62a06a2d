// The EA settings for a program that reads no settings: all off.
//
// The main program defines these with its other settings copies; its
// definitions are linked first, so this member is then left out of the
// link. The copy tool has no settings and takes these.
#include "core/inieacom.h"

LONG fEAFileNo = 0;
LONG fEAFileHid = 0;
LONG fEAFileSys = 0;
