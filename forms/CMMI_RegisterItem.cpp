/*
 * Stores, scales and writes a register value. Format and ranges travel together as one Scaling
 * value: ItemValue uses it to turn the last reply into a number, and ItemWrite uses it to find the
 * limits and to turn a number back into register words. The record is split into pieces so that
 * derived items can put their own fields between them.
 */
#include "forms/CMMI_RegisterItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemLimits.h"
#include "forms/ItemType.h"
#include "forms/ItemWrite.h"
#include "forms/WriteAsk.h"
#include "scan/RequestKind.h"

namespace {
// The raw range of user-scaled formats came with "1.07".
constexpr int kVersionWithRawRange = 4;
constexpr int32_t kFormatUnsigned = 0;
constexpr int32_t kFormatSigned = 8;
} // namespace

CMMI_RegisterItem::CMMI_RegisterItem(const LogFont& defaultFont) : style(defaultFont)
{
    // Derived constructors run after this one and put their own type code in its place.
    type = ItemType::Register;
    request.kind = RequestKind::FormItem;
    request.node = 0;
    request.function = 0;
    request.address = 0;
    request.quantity = 0;
}

void CMMI_RegisterItem::SerializeValueHead(Archive& archive)
{
    using ItemArchive::Io;
    Io(archive, style.useDefaultFont);
    Io(archive, style.transparent);
    Io(archive, format);
}

// The order of these calls is the file format; moving one makes existing documents unreadable.
void CMMI_RegisterItem::SerializeValueTail(Archive& archive)
{
    using ItemArchive::Io;
    Io(archive, scaledLow);
    Io(archive, scaledHigh);
    Io(archive, style.textColor);
    Io(archive, style.backColor);
    Io(archive, style.logFont);
    Io(archive, writeEnabled);
    Io(archive, decimals);
}

void CMMI_RegisterItem::SerializeRawRange(Archive& archive)
{
    ItemArchive::Io(archive, rawLow);
    ItemArchive::Io(archive, rawHigh);
}

void CMMI_RegisterItem::SerializeItem(Archive& archive, int version)
{
    SerializeHead(archive);
    SerializeValueHead(archive);
    SerializeValueTail(archive);
    // For files before version 4 the raw range keeps the values the object was made with, 0 to
    // 65535 by default.
    if (archive.isStoring() || version >= kVersionWithRawRange)
        SerializeRawRange(archive);
    else if (format == kFormatUnsigned || format == kFormatSigned)
        decimals = 0; // older files kept no decimals for plain integers
    ItemArchive::Io(archive, request, version);
    if (archive.isLoading())
        FinishLoad();
}

// Decimals are bounded here, after the older-file rule in SerializeItem has had its say.
void CMMI_RegisterItem::FinishLoad()
{
    decimals = ItemLimits::Decimals(decimals);
    ItemLimits::Font(style.logFont);
    style.MakeFont();
}

float CMMI_RegisterItem::GetScaledValue() const
{
    return ItemValue::Scaled(request, Scaling());
}

std::unique_ptr<CModbusMsg> CMMI_RegisterItem::MakeWriteRequest(IWriteAsk& ask)
{
    if (writeEnabled != 1)
        return nullptr;
    // A format without limits cannot be written, so the user is not asked at all.
    const std::optional<ItemWrite::Limits> limits = ItemWrite::RegisterLimits(Scaling());
    if (!limits)
        return nullptr;
    // The preset and the answer are both in scaled units; the conversion to raw words waits until
    // BuildWriteRequest.
    const std::optional<float> x = ask.AskValue(limits->low, limits->high, GetScaledValue());
    if (!x)
        return nullptr;
    auto write = std::make_unique<CModbusMsg>();
    // The format can still refuse the number; the half-made request is then dropped with its
    // pointer.
    if (!BuildWriteRequest(*write, *x))
        return nullptr;
    return write;
}

bool CMMI_RegisterItem::BuildWriteRequest(CModbusMsg& write, float x) const
{
    // The words are worked out before write is touched, which keeps the caller's request unchanged
    // on failure.
    const std::optional<ItemWrite::Words> words = ItemWrite::RegisterWords(Scaling(), x);
    if (!words)
        return false;
    // The held request serves as the model for the new one and is not altered, so polling goes on
    // as before.
    auto built = ItemWrite::NewWrite(request, *words);
    write.CopyFrom(*built);
    return true;
}
