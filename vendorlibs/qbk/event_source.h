#pragma once
// The stand-in's event sources: connection points that call their sinks on the
// library's own threads.

#include <map>
#include <mutex>
#include <vector>

#include "vendorlibs/qbk/objects.h"

namespace qbk::standin {

class EventSource final : public RefCounted<IEventSource> {
public:
    explicit EventSource(const Guid& eventIid) : m_eventIid(eventIid) {}

    HResult QueryInterface(const Guid& iid, void** object) override;
    HResult Advise(const Guid& eventIid, IEventSink* sink, uint32_t* cookie) override;
    HResult Unadvise(const Guid& eventIid, uint32_t cookie) override;

    void FailConnections(bool advise, bool unadvise);
    // Calls every connected sink on the calling thread; the first failure, and the
    // number of sinks called in `delivered`.
    HResult Fire(int32_t dispId, const EventArg* args, uint32_t count, uint32_t* delivered);
    // As Fire, on a thread of the library's own, waited for.
    HResult FireOnLibraryThread(int32_t dispId, const EventArg* args, uint32_t count, uint32_t* delivered);

private:
    ~EventSource() override;
    // The connected sinks, each with a reference for the caller.
    std::vector<IEventSink*> Sinks();

    Guid m_eventIid;
    std::mutex m_lock;
    std::map<uint32_t, IEventSink*> m_sinks;
    uint32_t m_lastCookie = 0;
    bool m_failAdvise = false;
    bool m_failUnadvise = false;
};

// An object with an event source of its own, handed out on a query for IID_EventSource.
template <class Primary>
class Evented : public RefCounted<Primary> {
public:
    EventSource& Events() { return *m_events; }

protected:
    explicit Evented(const Guid& eventIid) : m_events(new EventSource(eventIid)) {}
    ~Evented() override { m_events->Release(); }
    HResult AnswerWithEvents(const Guid& iid, void** object, const Guid& own)
    {
        if (object && iid == IID_EventSource) {
            m_events->AddRef();
            *object = static_cast<IEventSource*>(m_events);
            return S_Ok;
        }
        return this->Answer(iid, object, {{own, static_cast<Primary*>(this)}});
    }

private:
    EventSource* m_events;
};

// The stand-in's event source behind `object`, with a reference; null when it has none.
EventSource* AsSource(IUnknown* object);

}  // namespace qbk::standin
