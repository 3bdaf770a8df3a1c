#pragma once

#include <cstdint>
#include <memory>

class CMMI_Item;
struct LogFont;

// Makes a new item with its defaults for type codes 1 to 12, and a bare base
// item for any other code. Text-showing items start with defaultFont, the
// application's current display font.
namespace ItemFactory {
std::unique_ptr<CMMI_Item> Create(int32_t type, const LogFont& defaultFont);
} // namespace ItemFactory
