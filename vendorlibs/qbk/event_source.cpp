// The stand-in's event sources: connection points that call their sinks on the
// library's own threads.

#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "vendorlibs/qbk/objects.h"
#include "vendorlibs/qbk/qbk_script.h"

namespace qbk::standin {
namespace {

class EventSource final : public RefCounted<IEventSource> {
public:
    explicit EventSource(const Guid& eventIid) : m_eventIid(eventIid) {}

    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_EventSource, static_cast<IEventSource*>(this)}});
    }
    HResult Advise(const Guid& eventIid, IEventSink* sink, uint32_t* cookie) override
    {
        if (!sink || !cookie) return E_Pointer;
        if (!(eventIid == m_eventIid)) return E_NoInterface;
        std::lock_guard lock(m_lock);
        if (m_failAdvise) return E_Fail;
        // A sink must answer the event interface it connects for.
        void* answered = nullptr;
        if (Failed(sink->QueryInterface(m_eventIid, &answered))) return E_NoInterface;
        *cookie = ++m_lastCookie;
        m_sinks[*cookie] = static_cast<IEventSink*>(answered);  // the query's reference is the source's
        return S_Ok;
    }
    HResult Unadvise(const Guid& eventIid, uint32_t cookie) override
    {
        IEventSink* sink = nullptr;
        {
            std::lock_guard lock(m_lock);
            if (m_failUnadvise) return E_Fail;
            const auto it = m_sinks.find(cookie);
            if (!(eventIid == m_eventIid) || it == m_sinks.end()) return E_InvalidArg;
            sink = it->second;
            m_sinks.erase(it);
        }
        sink->Release();
        return S_Ok;
    }

    void FailConnections(bool advise, bool unadvise)
    {
        std::lock_guard lock(m_lock);
        m_failAdvise = advise;
        m_failUnadvise = unadvise;
    }

    // The connected sinks, each with a reference for the caller.
    std::vector<IEventSink*> Sinks()
    {
        std::lock_guard lock(m_lock);
        std::vector<IEventSink*> sinks;
        for (const auto& [cookie, sink] : m_sinks) {
            sink->AddRef();
            sinks.push_back(sink);
        }
        return sinks;
    }

private:
    ~EventSource() override
    {
        for (const auto& [cookie, sink] : m_sinks) sink->Release();
    }

    Guid m_eventIid;
    std::mutex m_lock;
    std::map<uint32_t, IEventSink*> m_sinks;
    uint32_t m_lastCookie = 0;
    bool m_failAdvise = false;
    bool m_failUnadvise = false;
};

EventSource* AsSource(IUnknown* object)
{
    void* source = nullptr;
    if (!object || Failed(object->QueryInterface(IID_EventSource, &source))) return nullptr;
    // Every IEventSource of this library is an EventSource.
    return static_cast<EventSource*>(static_cast<IEventSource*>(source));
}

}  // namespace
}  // namespace qbk::standin

using qbk::standin::AsSource;

extern "C" qbk::HResult QBKScript_CreateEventSource(const qbk::Guid* eventIid, qbk::IUnknown** source)
{
    if (!eventIid || !source) return qbk::E_Pointer;
    auto* object = new (std::nothrow) qbk::standin::EventSource(*eventIid);
    if (!object) return qbk::E_Fail;
    *source = object;
    return qbk::S_Ok;
}

extern "C" qbk::HResult QBKScript_FailConnections(qbk::IUnknown* object, int32_t failAdvise,
                                                  int32_t failUnadvise)
{
    auto* source = AsSource(object);
    if (!source) return qbk::E_InvalidArg;
    source->FailConnections(failAdvise != 0, failUnadvise != 0);
    source->Release();
    return qbk::S_Ok;
}

extern "C" qbk::HResult QBKScript_RaiseEvent(qbk::IUnknown* object, int32_t dispId, const qbk::EventArg* args,
                                             uint32_t count, uint32_t* delivered)
{
    auto* source = AsSource(object);
    if (!source) return qbk::E_InvalidArg;
    qbk::HResult first = qbk::S_Ok;
    uint32_t calls = 0;
    std::thread([&] {
        for (qbk::IEventSink* sink : source->Sinks()) {
            const qbk::HResult hr = sink->Invoke(dispId, args, count);
            if (qbk::Failed(hr) && !qbk::Failed(first)) first = hr;
            ++calls;
            sink->Release();
        }
    }).join();
    source->Release();
    if (delivered) *delivered = calls;
    return first;
}
