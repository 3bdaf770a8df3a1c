/*
 * Holds a form's items in stacking order, moves them to and from the document file, and hands poll
 * replies to the items that asked for them. Reading lets the factory turn each type code into an
 * object, which then reads its own record; writing puts the same code ahead of each record. Each
 * item keeps its request as both poll template and last reply, so a reply is matched against that
 * request and then copied over it.
 */
#include "forms/CFormItems.h"

#include "common/Archive.h"
#include "common/LogFont.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/ItemArchive.h"
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"
#include "link/CModbusMsg.h"
#include "scan/RequestKind.h"
#include "scan/CKestrov64Doc.h"

#include <algorithm>

namespace {

// The request a kind-6 reply can be meant for, or none.
CModbusMsg* PolledRequest(CMMI_Item& item)
{
    // The type code says whether the item is polled; the class is checked,
    // never assumed from the code.
    if (!ItemType::IsPolled(item.type))
        return nullptr;
    if (auto* discrete = dynamic_cast<CMMI_DiscreteItem*>(&item))
        return &discrete->request;
    if (auto* value = dynamic_cast<CMMI_RegisterItem*>(&item))
        return &value->request;
    return nullptr;
}

// A reply that repeats what the item holds (same result, same words) would
// draw the same picture: the item is not marked, and nothing is repainted.
bool SaysSomethingNew(const CModbusMsg& held, const CModbusMsg& reply)
{
    // A point that goes from good to failed, or back, looks new even when its data words stay the
    // same.
    if (held.result != reply.result)
        return true;
    // The cap limits the comparison to kExchangeWords words, however large a quantity the reply
    // carries.
    const size_t words = std::min<size_t>(reply.quantity, CModbusMsg::kExchangeWords);
    return !std::equal(reply.data.begin(), reply.data.begin() + words, held.data.begin());
}

} // namespace

void CFormItems::Install()
{
    CKestrov64Doc::SetFormItemsMaker(&CFormItems::Make);
}

std::unique_ptr<IFormItems> CFormItems::Make()
{
    return std::make_unique<CFormItems>();
}

CFormItems* CFormItems::Of(CKestrov64Doc& doc)
{
    // Null comes back both when the form has no list and when its list is of another IFormItems
    // class.
    return dynamic_cast<CFormItems*>(doc.Form().Items());
}

const CFormItems* CFormItems::Of(const CKestrov64Doc& doc)
{
    return dynamic_cast<const CFormItems*>(doc.Form().Items());
}

int32_t CFormItems::Count() const
{
    return static_cast<int32_t>(items.size());
}

std::unique_ptr<IFormItems> CFormItems::MakeEmpty() const
{
    // A list of this same class, as the cast in Swap demands.
    return Make();
}

void CFormItems::Read(Archive& archive, int version)
{
    // The old items are gone from here on: a read that throws later leaves only the items read
    // before the failure.
    items.clear();
    const int32_t count = archive.readI32();
    if (count < 0)
        throw ArchiveError("negative item count");
    // Stored fonts replace this at once; the default only fills the objects.
    const LogFont font = LogFont::DisplayDefault();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t code = archive.readI32();
        if (!ItemType::IsKnown(code))
            throw ArchiveError("unknown form item type");
        std::unique_ptr<CMMI_Item> item = ItemFactory::Create(code, font);
        item->SerializeItem(archive, version);
        // An item joins the list only once its record is complete, so a record that throws leaves
        // no half-read item behind.
        items.push_back(std::move(item));
    }
}

void CFormItems::Write(Archive& archive) const
{
    archive.writeI32(Count());
    for (const auto& item : items) {
        archive.writeI32(item->type);
        item->SerializeItem(archive, ItemArchive::kNewestVersion);
    }
}

void CFormItems::Swap(IFormItems& other)
{
    // The reference cast throws std::bad_cast for a list of another class. Only the vectors trade
    // contents, so pointers to single items stay valid.
    items.swap(dynamic_cast<CFormItems&>(other).items);
}

void CFormItems::RouteReply(const CModbusMsg& reply)
{
    if (reply.kind == RequestKind::FormItem) {
        // The loop does not stop at the first match, as several items may show the same point and
        // each needs its own copy.
        for (const auto& item : items) {
            CModbusMsg* request = PolledRequest(*item);
            if (request && request->SameRequest(reply) && request->connectionName == reply.connectionName) {
                // This must come before CopyFrom; afterwards the held request would equal the
                // reply and no change would ever be seen.
                const bool changed = SaysSomethingNew(*request, reply);
                request->CopyFrom(reply);
                if (changed)
                    item->dirty = 1;
            }
        }
    } else if (reply.kind == RequestKind::TrendSample) {
        for (const auto& item : items) {
            // The type code is tested first and the cast then confirms the class, so a mismatch
            // between them is skipped.
            auto* chart = item->type == ItemType::Trend ? dynamic_cast<CMMI_TrendItem*>(item.get()) : nullptr;
            if (!chart)
                continue;
            CMMI_TrendItem& trend = *chart;
            for (int pen = 0; pen < CMMI_TrendItem::kPens; ++pen) {
                const TrendPen& p = trend.pens[static_cast<size_t>(pen)];
                // Unlike kind 6 there is no test for a change: an equal value is still a new point
                // in time. One reply can feed several pens.
                if (p.enabled == 1 && p.request.SameRequest(reply))
                    trend.TakeSample(pen, reply);
            }
        }
    }
}

void CFormItems::MarkAllDirty()
{
    for (const auto& item : items)
        item->dirty = 1;
}
