// Routines of modules still to come that the main window's layout, menus
// and dispatcher call: the toolbar
// window (and, until its module lands, the file dialog of core/inigfile.h). browser/inidisp_pending.cpp holds a small
// stand-in with the same name and contract for each; the stand-ins are
// weak, so a landing module's own definition takes their place, and the
// landing module takes its routine out of both files.
#pragma once

#include "browser/inibox.h"  // the pane fills, the value editor, the title colours
#include "platform/os2def.h"
#include "platform/pm/pmdef.h"
#include "platform/pm/pmwin.h"


