/*
 * Stores a register value's list of texts and lets the user write a value by picking its text. The
 * record is the register item's with the entry list put in ahead of the request, which is why the
 * base SerializeItem cannot be called and its steps are repeated here.
 */
#include "forms/CMMI_TextEnumItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemType.h"
#include "forms/WriteAsk.h"
#include "link/CModbusMsg.h"

namespace {
constexpr int kVersionWithRawRange = 4;
constexpr int32_t kFormatUnsigned = 0;
constexpr int32_t kFormatSigned = 8;
} // namespace

CMMI_TextEnumItem::CMMI_TextEnumItem(const LogFont& defaultFont) : CMMI_RegisterItem(defaultFont)
{
    type = ItemType::TextEnum;
    // An entry stands for one number, and a new item starts out polling a single register for it.
    request.quantity = 1;
}

void CMMI_TextEnumItem::SerializeItem(Archive& archive, int version)
{
    SerializeHead(archive);
    SerializeValueHead(archive);
    SerializeValueTail(archive);
    // The same version rule as in the register item; the two must change together, as both read
    // the same fields.
    if (archive.isStoring() || version >= kVersionWithRawRange)
        SerializeRawRange(archive);
    else if (format == kFormatUnsigned || format == kFormatSigned)
        decimals = 0;
    if (archive.isStoring()) {
        archive.writeI32(static_cast<int32_t>(entries.size()));
        // List order is kept in the file, and it matters: the lookup takes the first entry that
        // matches.
        for (const CTextEnumeration& e : entries) {
            archive.writeU32(e.value);
            archive.writeString(e.text);
        }
    } else {
        // The count is only a promise: entries are read one by one, so a
        // count beyond the file ends in the archive's end-of-file error
        // without anything reserved for it.
        const int32_t count = archive.readI32();
        if (count < 0)
            throw ArchiveError("negative entry count");
        // Without this, reading into an item that already has entries would append to them.
        entries.clear();
        for (int32_t i = 0; i < count; ++i) {
            CTextEnumeration e;
            e.value = archive.readU32();
            e.text = archive.readString();
            entries.push_back(std::move(e));
        }
    }
    ItemArchive::Io(archive, request, version);
    if (archive.isLoading())
        FinishLoad();
}

std::unique_ptr<CModbusMsg> CMMI_TextEnumItem::MakeWriteRequest(IWriteAsk& ask)
{
    if (writeEnabled != 1 || entries.empty())
        return nullptr;
    std::vector<QByteArray> texts;
    texts.reserve(entries.size());
    // The texts are gathered in list order, so the chosen index can be used directly on entries,
    // even when two texts are equal.
    for (const CTextEnumeration& e : entries)
        texts.push_back(e.text);
    const std::optional<size_t> chosen = ask.AskChoice(texts);
    // The index is checked against the list before use, not taken on the dialog's word.
    if (!chosen || *chosen >= entries.size())
        return nullptr;
    auto write = std::make_unique<CModbusMsg>();
    // The entry's value is a scaled number, not a raw word, and takes the same way through format
    // and scaling as a typed one. A float holds whole numbers exactly up to 16777216.
    if (!BuildWriteRequest(*write, static_cast<float>(entries[*chosen].value)))
        return nullptr;
    return write;
}
