#pragma once

#include <cstdint>
#include <memory>

class Archive;
class CModbusMsg;

// A form's item list as the document and its file see it: counted, read and
// written as the item section of the document file, and fed the replies of
// kinds 6 and 7. The forms room implements it; every document gets one from
// the maker installed with CKestrov64Doc::SetFormItemsMaker.
class IFormItems
{
public:
    virtual ~IFormItems() = default;

    virtual int32_t Count() const = 0;
    // An empty list of the same kind, to read a file into.
    virtual std::unique_ptr<IFormItems> MakeEmpty() const = 0;
    // Reads the item count and every item (type code, then its record) into
    // this empty list. Throws ArchiveError when the section is short or
    // cannot be read (a type code outside 1 to 12 included).
    virtual void Read(Archive& archive, int version) = 0;
    // The count and every item in the newest layout.
    virtual void Write(Archive& archive) const = 0;
    // Takes over the items of another list of the same kind (a completed
    // read); the other list gets these.
    virtual void Swap(IFormItems& other) = 0;
    // A finished poll of kind 6 or 7: copied into every matching item.
    virtual void RouteReply(const CModbusMsg& reply) = 0;
};
