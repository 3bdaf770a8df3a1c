#include "forms/FormPoll.h"

#include "forms/CFormItems.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/ItemType.h"
#include "scan/RequestKind.h"
#include "link/SubmitOutcome.h"
#include "scan/CKestrov64Doc.h"

#include <memory>

namespace {

// Queues the copy; a refused one is dropped, a finished one has been handled.
bool Queue(CKestrov64Doc& doc, std::unique_ptr<CModbusMsg> copy)
{
    return doc.QueueRequest(std::move(copy)).outcome == SubmitOutcome::Queued;
}

bool PollItem(CKestrov64Doc& doc, CModbusMsg& request)
{
    // Owner and kind are stamped on the item's own request before copying, so that the copy
    // carries them.
    request.ownerId = doc.ownerId;
    request.kind = RequestKind::FormItem;
    auto copy = std::make_unique<CModbusMsg>();
    copy->CopyFrom(request);
    return Queue(doc, std::move(copy));
}

} // namespace

namespace FormPoll {

int Step(CKestrov64Doc& doc)
{
    CFormItems* list = CFormItems::Of(doc);
    if (!list)
        return 0;
    int queued = 0;
    for (const auto& item : list->items) {
        if (ItemType::IsPolled(item->type)) {
            CModbusMsg* request = nullptr;
            if (auto* discrete = dynamic_cast<CMMI_DiscreteItem*>(item.get()))
                request = &discrete->request;
            else if (auto* value = dynamic_cast<CMMI_RegisterItem*>(item.get()))
                request = &value->request;
            if (request && PollItem(doc, *request))
                ++queued;
        } else if (item->type == ItemType::Trend) {
            auto* trend = dynamic_cast<CMMI_TrendItem*>(item.get());
            if (!trend || !trend->Tick(doc.Poll().ScanRate()))
                continue;
            for (TrendPen& pen : trend->pens) {
                if (pen.enabled != 1)
                    continue;
                pen.request.ownerId = doc.ownerId;
                pen.request.kind = RequestKind::TrendSample;
                if (Queue(doc, std::make_unique<CModbusMsg>(pen.request)))
                    ++queued;
            }
        }
    }
    return queued;
}

} // namespace FormPoll
