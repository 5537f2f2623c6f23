// The stand-in's objects that travel with events: measurement collections,
// information objects and tracker messages.

#include <new>
#include <string>
#include <vector>

#include "vendorlibs/qbk/objects.h"
#include "vendorlibs/qbk/qbk_script.h"

namespace qbk::standin {
namespace {

// A fixed list of objects that owns one reference to each non-null item from construction to
// destruction. The interface id it answers is chosen at construction, which lets one class serve
// both the plain and the triggered collection.
class MeasurementCollection final : public RefCounted<IMeasurementCollection> {
public:
    // The pointers are copied, so the caller's array may go away afterwards. A count of 0 gives an
    // empty list and never reads the array.
    MeasurementCollection(IUnknown* const* items, uint32_t count, const Guid& iid)
        : m_items(items, items + count), m_iid(iid)
    {
        // Null entries stay in the list, so the indices match the caller's array; they just carry
        // no reference.
        for (IUnknown* item : m_items)
            if (item) item->AddRef();
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{m_iid, static_cast<IMeasurementCollection*>(this)}});
    }
    HResult get_Count(int32_t* count) override
    {
        if (!count) return E_Pointer;
        *count = static_cast<int32_t>(m_items.size());
        return S_Ok;
    }
    HResult get_Item(int32_t index, IUnknown** item) override
    {
        if (!item) return E_Pointer;
        // Indices start at 0: with three items, 2 is the last valid one, and 3 or -1 gives
        // E_InvalidArg with the output untouched.
        if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return E_InvalidArg;
        *item = m_items[static_cast<size_t>(index)];
        // The caller gets a reference of its own and must release it. A null entry is returned as
        // null with S_Ok.
        if (*item) (*item)->AddRef();
        return S_Ok;
    }

private:
    // Gives back the references taken in the constructor. Being private, it keeps outside code
    // from deleting the object directly or placing it on the stack.
    ~MeasurementCollection() override
    {
        for (IUnknown* item : m_items)
            if (item) item->Release();
    }

    // Raw pointers, but owning: a change to this list has to keep AddRef and Release in balance.
    std::vector<IUnknown*> m_items;
    Guid m_iid;
};

// Two texts and a number, fixed at construction. The getters hand out copies, so a text read from
// the object outlives it.
class Information final : public RefCounted<IInformation> {
public:
    Information(std::u16string first, std::u16string second, int32_t number)
        : m_first(std::move(first)), m_second(std::move(second)), m_number(number)
    {
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Information, static_cast<IInformation*>(this)}});
    }
    HResult get_Number(int32_t* number) override
    {
        if (!number) return E_Pointer;
        *number = m_number;
        return S_Ok;
    }
    HResult get_SecondText(std::u16string* text) override
    {
        if (!text) return E_Pointer;
        *text = m_second;
        return S_Ok;
    }
    HResult get_FirstText(std::u16string* text) override
    {
        if (!text) return E_Pointer;
        *text = m_first;
        return S_Ok;
    }

private:
    std::u16string m_first;
    std::u16string m_second;
    int32_t m_number;
};

// Carries the same kind of content as Information, but answers the interface id its creator passes
// in, so one class can stand for several message interfaces.
class Message final : public RefCounted<IMessage> {
public:
    Message(const Guid& iid, std::u16string first, std::u16string second, int32_t number)
        : m_iid(iid), m_first(std::move(first)), m_second(std::move(second)), m_number(number)
    {
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        // Whatever id was given, the pointer handed out is an IMessage, so a caller that queries
        // for that id must use it as one.
        return Answer(iid, object, {{m_iid, static_cast<IMessage*>(this)}});
    }
    HResult get_FirstText(std::u16string* text) override
    {
        if (!text) return E_Pointer;
        *text = m_first;
        return S_Ok;
    }
    HResult get_SecondText(std::u16string* text) override
    {
        if (!text) return E_Pointer;
        *text = m_second;
        return S_Ok;
    }
    HResult get_Number(int32_t* number) override
    {
        if (!number) return E_Pointer;
        *number = m_number;
        return S_Ok;
    }

private:
    Guid m_iid;
    std::u16string m_first;
    std::u16string m_second;
    int32_t m_number;
};

// Passes the button and event numbers through as given, with no range check.
class ButtonEvent final : public RefCounted<IButtonEventInfo> {
public:
    ButtonEvent(int32_t button, int32_t event) : m_button(button), m_event(event) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_ButtonEventInfo, static_cast<IButtonEventInfo*>(this)}});
    }
    HResult get_Button(int32_t* button) override
    {
        if (!button) return E_Pointer;
        *button = m_button;
        return S_Ok;
    }
    HResult get_ButtonEvent(int32_t* event) override
    {
        if (!event) return E_Pointer;
        *event = m_event;
        return S_Ok;
    }

private:
    int32_t m_button;
    int32_t m_event;
};

}  // namespace
}  // namespace qbk::standin

// Creates a plain collection. The caller receives the reference the object is created with, so no
// AddRef is made here; on failure the output is left unwritten.
extern "C" qbk::HResult QBKScript_CreateMeasurementCollection(qbk::IUnknown* const* items, uint32_t count,
                                                              qbk::IUnknown** collection)
{
    // A null array is accepted only together with a count of 0.
    if (!collection || (count > 0 && !items)) return qbk::E_Pointer;
    auto* object =
        new (std::nothrow) qbk::standin::MeasurementCollection(items, count, qbk::IID_MeasurementCollection);
    if (!object) return qbk::E_Fail;
    *collection = object;
    return qbk::S_Ok;
}

// Differs from the plain collection only in the interface id, so a query for the plain
// collection's id is not what this object is set up to answer.
extern "C" qbk::HResult QBKScript_CreateTriggeredMeasurementCollection(qbk::IUnknown* const* items,
                                                                       uint32_t count,
                                                                       qbk::IUnknown** collection)
{
    if (!collection || (count > 0 && !items)) return qbk::E_Pointer;
    auto* object = new (std::nothrow)
        qbk::standin::MeasurementCollection(items, count, qbk::IID_TriggeredMeasurementCollection);
    if (!object) return qbk::E_Fail;
    *collection = object;
    return qbk::S_Ok;
}

extern "C" qbk::HResult QBKScript_CreateInformation(const char16_t* firstText, const char16_t* secondText,
                                                    int32_t number, qbk::IUnknown** information)
{
    if (!information) return qbk::E_Pointer;
    // A null text becomes an empty one, because a std::u16string must not be built from a null
    // pointer.
    auto* object = new (std::nothrow)
        qbk::standin::Information(firstText ? firstText : u"", secondText ? secondText : u"", number);
    if (!object) return qbk::E_Fail;
    *information = object;
    return qbk::S_Ok;
}

extern "C" qbk::HResult QBKScript_CreateMessage(const qbk::Guid* iid, const char16_t* firstText,
                                                const char16_t* secondText, int32_t number,
                                                qbk::IUnknown** message)
{
    // The id is dereferenced and copied into the object, so unlike the texts it may not be null.
    if (!iid || !message) return qbk::E_Pointer;
    auto* object = new (std::nothrow)
        qbk::standin::Message(*iid, firstText ? firstText : u"", secondText ? secondText : u"", number);
    if (!object) return qbk::E_Fail;
    *message = object;
    return qbk::S_Ok;
}

// The output is written before the check, so a failed allocation leaves null in it, whereas the
// other creators leave it alone.
extern "C" qbk::HResult QBKScript_CreateButtonEvent(int32_t button, int32_t event, qbk::IUnknown** info)
{
    if (!info) return qbk::E_Pointer;
    *info = new (std::nothrow) qbk::standin::ButtonEvent(button, event);
    return *info ? qbk::S_Ok : qbk::E_Fail;
}
