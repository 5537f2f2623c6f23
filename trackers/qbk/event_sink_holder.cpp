/*
 * Manages the life of one sink and its single connection to an event source. Init creates the
 * sink, Advise connects it, and Unadvise or Free undoes that. A non-null m_pSource marks a live
 * connection, and m_EventIid and m_dwCookie are what ends it.
 */
#include "trackers/qbk/event_sink_holder.h"

#include "foundation/log/log.h"

cQBKEventSinkHolder::~cQBKEventSinkHolder()
{
    Free();
}

void cQBKEventSinkHolder::LogAlreadyInitialised()
{
    LogError("Init has already been called!");
}

bool cQBKEventSinkHolder::Initialised()
{
    LogTrace("%s - m_pUnkSink=0x%lx", m_strName, reinterpret_cast<uintptr_t>(m_pUnkSink.Get()));
    m_bInitialized = true;
    return true;
}

bool cQBKEventSinkHolder::Advise(qbk::IUnknown* source, const qbk::Guid& eventIid)
{
    LogTrace("%s - Advise...", m_strName);
    // The old connection must go first, since there is room for only one cookie.
    if (!Unadvise() || !m_pUnkSink || !source) return false;
    cComPtr<qbk::IUnknown> object(source);
    object->AddRef();
    qbk::HResult hr = qbk::S_Ok;
    auto eventSource = object.Query<qbk::IEventSource>(qbk::IID_EventSource, hr);
    uint32_t cookie = 0;
    if (qbk::Failed(hr) || qbk::Failed(eventSource->Advise(eventIid, m_pUnkSink.Get(), &cookie)))
        return false;
    // Stored only once the source has accepted, so a failed attempt leaves the holder
    // disconnected.
    m_pSource = std::move(eventSource);
    m_EventIid = eventIid;
    m_dwCookie = cookie;
    return true;
}

bool cQBKEventSinkHolder::Unadvise()
{
    LogTrace("%s - Unadvise...", m_strName);
    if (!m_pSource) return true;
    LogTrace("%s - AfxConnectionUnadvise...", m_strName);
    if (qbk::Failed(m_pSource->Unadvise(m_EventIid, m_dwCookie))) return false;
    m_pSource.Reset();
    m_EventIid = {};
    m_dwCookie = 0;
    return true;
}

void cQBKEventSinkHolder::Free()
{
    // Disconnecting comes before the holder drops its sink reference and needs the stored source
    // and cookie.
    Unadvise();
    m_pUnkSink.Reset();
    m_bInitialized = false;
}
