#pragma once
// Holds one of the mover's event sinks and its connection to at most one event
// source. The holder keeps a reference to the source while connected, so that a
// disconnection never reaches a freed source.

#include <cstdint>
#include <string>

#include "trackers/qbk/event_sink.h"

class cQBKEventSinkHolder {
public:
    cQBKEventSinkHolder() = default;
    cQBKEventSinkHolder(const cQBKEventSinkHolder&) = delete;
    cQBKEventSinkHolder& operator=(const cQBKEventSinkHolder&) = delete;
    ~cQBKEventSinkHolder();

    // Creates the sink for `owner`; false (logged) when the holder holds one already.
    template <class Sink>
    bool Init(IQBKEventOwner& owner, const std::string& name)
    {
        if (m_bInitialized) {
            LogAlreadyInitialised();
            return false;
        }
        m_strName = name;
        m_pUnkSink = cComPtr<qbk::IEventSink>(new Sink(owner));
        return Initialised();
    }
    // Connects the sink to `source` for `eventIid`, after disconnecting it from any
    // previous source; false when either step fails.
    bool Advise(qbk::IUnknown* source, const qbk::Guid& eventIid);
    // Disconnects the sink; true when disconnected or never connected, false when
    // the source refuses (the connection is then kept).
    bool Unadvise();
    // Unadvise, release the sink, forget the initialisation.
    void Free();

    bool IsInitialized() const { return m_bInitialized; }
    bool IsAdvised() const { return static_cast<bool>(m_pSource); }
    const std::string& Name() const { return m_strName; }
    // The held sink; null before Init.
    const qbk::IEventSink* Sink() const { return m_pUnkSink.Get(); }

private:
    void LogAlreadyInitialised();
    bool Initialised();

    cComPtr<qbk::IEventSink> m_pUnkSink;
    uint32_t m_dwCookie = 0;
    std::string m_strName;
    cComPtr<qbk::IEventSource> m_pSource;
    qbk::Guid m_EventIid{};
    bool m_bInitialized = false;
};
