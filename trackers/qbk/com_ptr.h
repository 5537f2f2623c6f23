#pragma once
// A counted reference to one of the tracker library's objects: released when it
// goes, so that no path out of a reading leaks a reference.

#include <utility>

#include "vendorlibs/qbk/qbk_objects.h"

template <class T>
class cComPtr {
public:
    cComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit cComPtr(T* owned) : m_p(owned) {}
    cComPtr(const cComPtr& other) : m_p(other.m_p)
    {
        if (m_p) m_p->AddRef();
    }
    cComPtr(cComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    cComPtr& operator=(cComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~cComPtr() { Reset(); }

    void Reset()
    {
        if (m_p) std::exchange(m_p, nullptr)->Release();
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For a call that hands out a reference: the old one is released first.
    T** Put()
    {
        Reset();
        return &m_p;
    }

    // The object's `iid` interface, or an empty pointer with the query's result in `hr`.
    template <class U>
    cComPtr<U> Query(const qbk::Guid& iid, qbk::HResult& hr) const
    {
        cComPtr<U> result;
        hr = m_p ? m_p->QueryInterface(iid, reinterpret_cast<void**>(result.Put())) : qbk::E_Pointer;
        return result;
    }

private:
    T* m_p = nullptr;
};
