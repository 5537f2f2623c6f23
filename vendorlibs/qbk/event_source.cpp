/*
 * Keeps a table of connected sinks by cookie and delivers events to them. Advise stores a sink
 * with a reference, Unadvise or the destructor gives it back, and Fire works on a copy of the
 * table so that no lock is held while sinks run. The exported functions find the source behind an
 * object by query and release it when done.
 */
#include "vendorlibs/qbk/event_source.h"

#include <new>
#include <thread>

#include "vendorlibs/qbk/qbk_script.h"

namespace qbk::standin {

HResult EventSource::QueryInterface(const Guid& iid, void** object)
{
    return Answer(iid, object, {{IID_EventSource, static_cast<IEventSource*>(this)}});
}

HResult EventSource::Advise(const Guid& eventIid, IEventSink* sink, uint32_t* cookie)
{
    if (!sink || !cookie) return E_Pointer;
    if (!(eventIid == m_eventIid)) return E_NoInterface;
    std::lock_guard lock(m_lock);
    // The forced failure comes after the argument checks, so a null pointer or a wrong id still
    // reports its own code.
    if (m_failAdvise) return E_Fail;
    // A sink must answer the event interface it connects for.
    void* answered = nullptr;
    if (Failed(sink->QueryInterface(m_eventIid, &answered))) return E_NoInterface;
    *cookie = ++m_lastCookie;
    // Cookies count up from 1 and are not reused after Unadvise. The cast relies on the sink
    // answering the event id with an IEventSink pointer.
    m_sinks[*cookie] = static_cast<IEventSink*>(answered);  // the query's reference is the source's
    return S_Ok;
}

HResult EventSource::Unadvise(const Guid& eventIid, uint32_t cookie)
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
    // Released outside the lock: this may be the last reference, and a sink's destructor that
    // called back into the source would block on the non-recursive mutex.
    sink->Release();
    return S_Ok;
}

void EventSource::FailConnections(bool advise, bool unadvise)
{
    std::lock_guard lock(m_lock);
    m_failAdvise = advise;
    m_failUnadvise = unadvise;
}

std::vector<IEventSink*> EventSource::Sinks()
{
    std::lock_guard lock(m_lock);
    std::vector<IEventSink*> sinks;
    for (const auto& [cookie, sink] : m_sinks) {
        // The reference is taken under the lock, so a sink that another thread disconnects
        // meanwhile stays alive. It can still receive the event in progress.
        sink->AddRef();
        sinks.push_back(sink);
    }
    return sinks;
}

// Sinks are called in cookie order, and a failure does not stop the rest: if the first of three
// fails, all three are called, `delivered` is 3 and the first sink's code is returned.
HResult EventSource::Fire(int32_t dispId, const EventArg* args, uint32_t count, uint32_t* delivered)
{
    HResult first = S_Ok;
    uint32_t calls = 0;
    for (IEventSink* sink : Sinks()) {
        const HResult hr = sink->Invoke(dispId, args, count);
        if (Failed(hr) && !Failed(first)) first = hr;
        ++calls;
        sink->Release();
    }
    if (delivered) *delivered = calls;
    return first;
}

HResult EventSource::FireOnLibraryThread(int32_t dispId, const EventArg* args, uint32_t count,
                                         uint32_t* delivered)
{
    HResult result = S_Ok;
    // The join keeps the captured references and `args` valid for the whole delivery. The caller
    // is blocked meanwhile, so a sink must not wait for the calling thread.
    std::thread([&] { result = Fire(dispId, args, count, delivered); }).join();
    return result;
}

EventSource::~EventSource()
{
    for (const auto& [cookie, sink] : m_sinks) sink->Release();
}

// The reference comes from the query, so each caller must release a non-null result.
EventSource* AsSource(IUnknown* object)
{
    void* source = nullptr;
    if (!object || Failed(object->QueryInterface(IID_EventSource, &source))) return nullptr;
    // Every IEventSource of this library is an EventSource.
    return static_cast<EventSource*>(static_cast<IEventSource*>(source));
}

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
    const qbk::HResult result = source->FireOnLibraryThread(dispId, args, count, delivered);
    // The source is released only after delivery has ended, so it outlives the thread that uses
    // it.
    source->Release();
    return result;
}
