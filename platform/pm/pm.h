// Everything of the window model the program calls.
#pragma once

#include "platform/pm/pmctl.h"
#include "platform/pm/pmdef.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winerror.h"
