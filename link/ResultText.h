#pragma once

#include "link/ResultCode.h"

#include <QString>

// One-line status text of a result code; empty for success and for codes
// nobody produces.
QString ResultText(int code);
