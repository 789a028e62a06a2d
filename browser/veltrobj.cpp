// An empty routine in a module of its own, which the entry calls first.
#include "browser/inimain.h"

void VeltrObj() {}
