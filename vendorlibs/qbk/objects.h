#pragma once
// Reference counting and interface answers shared by the stand-in's objects.

#include <atomic>
#include <initializer_list>
#include <utility>

#include "vendorlibs/qbk/qbk_objects.h"

namespace qbk::standin {

// An object with one count; `Answer` lists the identifiers it answers with which interface pointer.
template <class Primary>
class RefCounted : public Primary {
public:
    uint32_t AddRef() override { return ++m_count; }
    uint32_t Release() override
    {
        const uint32_t left = --m_count;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;
    // Finds `iid` among `answers` (identifier, interface pointer) and hands it out counted.
    HResult Answer(const Guid& iid, void** object, std::initializer_list<std::pair<Guid, void*>> answers)
    {
        if (!object) return E_Pointer;
        *object = nullptr;
        for (const auto& [id, pointer] : answers) {
            if (id == iid || iid == IID_IUnknown) {
                *object = pointer;
                AddRef();
                return S_Ok;
            }
        }
        return E_NoInterface;
    }

private:
    std::atomic<uint32_t> m_count{1};
};

// Writes `value` to an out parameter; E_Pointer for none.
template <class T>
HResult PutValue(T* out, const T& value)
{
    if (!out) return E_Pointer;
    *out = value;
    return S_Ok;
}

// A value object with one number (slot 7), answering the identifier it was made with.
class NumberValue final : public RefCounted<IValue> {
public:
    NumberValue(const Guid& iid, double value) : m_iid(iid), m_value(value) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{m_iid, static_cast<IValue*>(this)}});
    }
    HResult get_Value(double* value) override { return PutValue(value, m_value); }

private:
    Guid m_iid;
    double m_value;
};

}  // namespace qbk::standin
