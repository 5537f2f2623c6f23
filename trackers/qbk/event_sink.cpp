/*
 * Implements the reference counting, interface query and dispatch boundary shared by the event
 * sinks, plus helpers their handlers use. An event enters at Invoke, which wraps the raw arguments
 * in a span and hands them to the derived Dispatch. The helpers raise sQBKComError when an
 * argument or library call is bad, and Invoke turns that into the returned code.
 */
#include "trackers/qbk/event_sink.h"

#include <exception>

#include "foundation/log/log.h"
#include "platform/format.h"
#include "trackers/qbk/measurement_reader.h"

qbk::HResult cQBKEventSink::QueryInterface(const qbk::Guid& iid, void** object)
{
    // The output is nulled before the interface check, so a refused query leaves the caller with
    // null rather than a stale pointer.
    if (!object) return qbk::E_Pointer;
    *object = nullptr;
    if (!(iid == m_eventIid || iid == qbk::IID_IUnknown)) return qbk::E_NoInterface;
    *object = static_cast<qbk::IEventSink*>(this);
    // This reference belongs to the caller, who must release it.
    AddRef();
    return qbk::S_Ok;
}

uint32_t cQBKEventSink::Release()
{
    // The count is kept in a local because no member may be touched after the delete. Sinks must
    // therefore be created with new.
    const uint32_t left = --m_count;
    if (left == 0) delete this;
    return left;
}

qbk::HResult cQBKEventSink::Invoke(int32_t dispId, const qbk::EventArg* args, uint32_t count)
{
    try {
        // A null array is accepted only with a count of 0, which gives Dispatch an empty span.
        if (count > 0 && !args) throw sQBKComError{qbk::E_Pointer, "arguments"};
        return Dispatch(dispId, std::span(args, count)) ? qbk::S_Ok : qbk::DISP_E_MemberNotFound;
    } catch (const sQBKComError& error) {
        LogError("%s(%d) - %s -> 0x%lx", Name(), dispId, error.what, static_cast<uint32_t>(error.hr));
        // A failed library call keeps its own code; other exceptions end in the E_Fail below.
        return error.hr;
    } catch (const std::exception& error) {
        LogError("%s(%d) - %s", Name(), dispId, error.what());
    } catch (...) {
        LogError("%s(%d) - Unknown exception", Name(), dispId);
    }
    return qbk::E_Fail;
}

namespace {
const qbk::EventArg& Arg(std::span<const qbk::EventArg> args, size_t index, qbk::EventArg::Kind kind)
{
    // The bounds test comes first, so a short argument list raises instead of being read past its
    // end.
    if (index >= args.size() || args[index].kind != kind)
        throw sQBKComError{qbk::E_InvalidArg, "event argument"};
    return args[index];
}
}  // namespace

qbk::IUnknown* ObjectArg(std::span<const qbk::EventArg> args, size_t index)
{
    return Arg(args, index, qbk::EventArg::Object).object;
}

int32_t Int32Arg(std::span<const qbk::EventArg> args, size_t index)
{
    return Arg(args, index, qbk::EventArg::Int32).i32;
}

double DoubleArg(std::span<const qbk::EventArg> args, size_t index)
{
    return Arg(args, index, qbk::EventArg::Double).f64;
}

std::string InformationText(qbk::IUnknown* information)
{
    if (!information) throw sQBKComError{qbk::E_Pointer, "information"};
    qbk::HResult hr = qbk::S_Ok;
    cComPtr<qbk::IUnknown> object(information);
    // The pointer is borrowed from the caller while cComPtr releases on destruction, so a
    // reference is added to balance that.
    object->AddRef();
    auto info = object.Query<qbk::IInformation>(qbk::IID_Information, hr);
    if (qbk::Failed(hr)) throw sQBKComError{hr, "information"};
    std::u16string first, second;
    int32_t number = 0;
    if (qbk::Failed(hr = info->get_FirstText(&first)) || qbk::Failed(hr = info->get_SecondText(&second)) ||
        qbk::Failed(hr = info->get_Number(&number)))
        throw sQBKComError{hr, "information"};
    return platform::Format("%s %s %ld", first, second, number);
}

sQBKRefusals PushEachItem(qbk::IUnknown* collection, const qbk::Guid& iid,
                          const std::function<ResultCode(qbk::IUnknown*)>& push)
{
    cComPtr<qbk::IUnknown> object(collection);
    // Balances the release by `object`, as the collection stays the caller's. It must not be null,
    // since it is used at once.
    object->AddRef();
    qbk::HResult hr = qbk::S_Ok;
    auto items = object.Query<qbk::IMeasurementCollection>(iid, hr);
    if (qbk::Failed(hr)) throw sQBKComError{hr, "collection"};
    sQBKRefusals refusals;
    for (int32_t index = 0;; ++index) {
        int32_t count = 0;
        if (qbk::Failed(hr = items->get_Count(&count))) throw sQBKComError{hr, "collection"};
        if (index >= count) break;
        cComPtr<qbk::IUnknown> item;
        if (qbk::Failed(hr = items->get_Item(index, item.Put()))) throw sQBKComError{hr, "collection"};
        // A refusal does not stop the loop: if the second of three items is refused, the third is
        // still pushed and count ends as 1 with that item's code in last. A failed library call,
        // however, raises and abandons the remaining items.
        if (const ResultCode result = push(item.Get()); result != 0) {
            ++refusals.count;
            refusals.last = result;
        }
    }
    return refusals;
}
