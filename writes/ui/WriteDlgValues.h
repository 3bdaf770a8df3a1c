#pragma once

#include <cstdint>
#include <string>

// What a single-point write dialog edits: node, point address and value. The
// view fills it from the write plan before the dialog opens and reads it back
// after "&Update"; the dialog never touches a document or a request.
struct WriteDlgValues
{
    uint32_t node = 1;
    uint32_t address = 1;
    int64_t integer = 0; // coil 0/1, 16-bit, signed, 32- or 64-bit value (unsigned 64: its bits)
    float number = 0;    // the floating-point dialog's value
    std::string text;    // the text dialog's 8-bit characters
};
