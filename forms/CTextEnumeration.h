#pragma once

#include <QByteArray>

#include <cstdint>

// One entry of a text enumeration: the text shown for a value.
struct CTextEnumeration
{
    uint32_t value = 0;
    QByteArray text;

    friend bool operator==(const CTextEnumeration&, const CTextEnumeration&) = default;
};
