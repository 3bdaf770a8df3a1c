#pragma once

#include "scan/IFormItems.h"

#include <memory>
#include <vector>

class CKestrov64Doc;
class CMMI_Item;

// The item list of a form document: ordered, first item at the bottom of the
// stack. Reads and writes the item section of the document file and routes
// the replies of kinds 6 and 7 into the items.
class CFormItems : public IFormItems
{
public:
    std::vector<std::unique_ptr<CMMI_Item>> items;

    // Makes every new document's list; call once before documents are made.
    static void Install();
    static std::unique_ptr<IFormItems> Make();
    // The document's list (none when no maker was installed).
    static CFormItems* Of(CKestrov64Doc& doc);
    static const CFormItems* Of(const CKestrov64Doc& doc);

    int32_t Count() const override;
    std::unique_ptr<IFormItems> MakeEmpty() const override;
    // A type code outside 1 to 12 ends the read with ArchiveError: its record
    // has no length to step over, so nothing after it could be read right.
    // A negative count does too; a count beyond the file runs into its end.
    void Read(Archive& archive, int version) override;
    void Write(Archive& archive) const override;
    void Swap(IFormItems& other) override;
    // Kind 6: every discrete, register-bit and register-family item whose
    // request has the reply's owner id, kind, slave, function, start,
    // quantity and connection name gets the reply, and becomes dirty when the
    // reply's result or data words differ from what it held. Kind 7:
    // every enabled pen of every trend that matches the same, connection name
    // aside, takes a sample.
    void RouteReply(const CModbusMsg& reply) override;

    // Marks every item for drawing (the background was erased).
    void MarkAllDirty();
};
