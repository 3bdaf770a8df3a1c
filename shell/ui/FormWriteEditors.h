#pragma once

// Gives the hot text's "Write Data" the block editors of the writes: the
// register editor titled "Write Register Values" and the coil editor titled
// "Write Coil Values", each showing the start address, the length and the
// prepared words (coils as on/off). The form room cannot name the writes'
// widgets, so the program joins the two here.
void InstallFormWriteEditors();
