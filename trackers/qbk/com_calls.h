#pragma once
// Calls into the tracker library that raise sQBKComError on failure.

#include "trackers/qbk/com_ptr.h"
#include "trackers/qbk/measurement_reader.h"

inline void CheckCall(qbk::HResult hr, const char* what)
{
    if (qbk::Failed(hr)) throw sQBKComError{hr, what};
}

// The object that `get` hands out, as its `iid` interface; a failure, a null object
// or an unanswered query raises.
template <class T, class Get>
cComPtr<T> GetInterface(Get get, const qbk::Guid& iid, const char* what)
{
    cComPtr<qbk::IUnknown> object;
    CheckCall(get(object.Put()), what);
    if (!object) throw sQBKComError{qbk::E_Pointer, what};
    qbk::HResult hr = qbk::S_Ok;
    cComPtr<T> result = object.template Query<T>(iid, hr);
    CheckCall(hr, what);
    return result;
}

// `object` (not owned) as its `iid` interface; null or unanswered raises.
template <class T>
cComPtr<T> AsInterface(qbk::IUnknown* object, const qbk::Guid& iid, const char* what)
{
    if (!object) throw sQBKComError{qbk::E_Pointer, what};
    cComPtr<T> result;
    CheckCall(object->QueryInterface(iid, reinterpret_cast<void**>(result.Put())), what);
    return result;
}
