#pragma once
#include "scan/Document.h"
