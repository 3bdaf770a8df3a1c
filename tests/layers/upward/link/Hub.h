#pragma once
// A lower room reaching up: refused.
#include "scan/Document.h"
