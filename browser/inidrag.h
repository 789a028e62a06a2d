// Drag and drop of a file onto the main window or its panes: the file
// dropped becomes the start file and is opened with New File.
#pragma once

#include <string>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"
#include "platform/pm/pmwin.h"

// DM_DRAGOVER: the drop indicator (low half) and the operation (high half).
MRESULT IniDragOver(DRAGINFO* pdinfo);
// DM_DROP: always 0.
MRESULT IniDragDrop(DRAGINFO* pdinfo);
// Makes the item's file the start file and posts New File (60). 0, or a
// reported logic error (903, 904, 908).
ULONG IniDragNewFile(DRAGITEM* pItem);

// The full name of a dropped file: container and source with exactly one
// backslash between them.
std::string IniDragJoin(const std::string& container, const std::string& source);
