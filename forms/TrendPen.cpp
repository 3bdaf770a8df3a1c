#include "forms/TrendPen.h"

#include "scan/RequestKind.h"

TrendPen::TrendPen()
{
    request.kind = RequestKind::TrendSample;
    request.node = 1;
    request.function = 3;
    request.address = 1;
    request.quantity = 1;
}
