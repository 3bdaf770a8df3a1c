// Rooms of one level do not include each other.
#include "scripts/Runner.h"
#include "scan/Document.h"
