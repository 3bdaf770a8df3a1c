/*
 * Presets a new pen's request to one holding register, address 1, node 1.
 */
#include "forms/TrendPen.h"

#include "scan/RequestKind.h"

TrendPen::TrendPen()
{
    request.kind = RequestKind::TrendSample;
    request.node = 1;
    request.function = TQ_FN_READ_HOLDING_REGISTERS;
    request.address = 1;
    request.quantity = 1;
}
