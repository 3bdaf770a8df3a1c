#pragma once
// Down is fine; widgets from a room's own logic are not.
#include "link/Hub.h"
#include "scan/ui/View.h"
