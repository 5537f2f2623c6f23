#include "vendorlibs/qbk/probing_objects.h"

#include "vendorlibs/qbk/objects.h"
#include "vendorlibs/qbk/tracker_script.h"

namespace qbk::standin {
namespace {

// An object that answers one identifier and nothing else (a profile, a target).
class Marker final : public RefCounted<IUnknown> {
public:
    explicit Marker(const Guid& iid) : m_iid(iid) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{m_iid, static_cast<IUnknown*>(this)}});
    }

private:
    Guid m_iid;
};

// A profile of a kind the mover does not know.
constexpr Guid kOtherProfile{0x3F9C2E71, 0x82B4, 0x4D0A, {0xB6, 0x15, 0xE0, 0x9D, 0x27, 0x4A, 0x6C, 0x33}};

class StableProbingSwitch final : public RefCounted<IStableProbingSwitch> {
public:
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_StableProbingSwitch, static_cast<IStableProbingSwitch*>(this)}});
    }
    HResult get_On(int16_t* on) override
    {
        if (!on) return E_Pointer;
        if (const HResult hr = Call("StableProbing.Get"); Failed(hr)) return hr;
        std::lock_guard lock(ScriptLock());
        *on = Script().stableProbingOn ? -1 : 0;
        return S_Ok;
    }
    HResult put_On(int16_t on) override
    {
        if (const HResult hr = Call("StableProbing.On", std::to_string(on != 0 ? 1 : 0)); Failed(hr))
            return hr;
        std::lock_guard lock(ScriptLock());
        Script().stableProbingOn = on != 0;
        return S_Ok;
    }
};

}  // namespace

IUnknown* NewSelectedProfile()
{
    uint32_t kind = 0;
    {
        std::lock_guard lock(ScriptLock());
        kind = Script().measurementProfile;
    }
    const Guid iid = kind == QBK_PROFILE_STATIONARY            ? IID_StationaryProfile
                     : kind == QBK_PROFILE_CONTINUOUS_TIME     ? IID_ContinuousTimeProfile
                     : kind == QBK_PROFILE_CONTINUOUS_DISTANCE ? IID_ContinuousDistanceProfile
                                                               : kOtherProfile;
    return new Marker(iid);
}

IUnknown* NewStableProbingSwitch()
{
    return static_cast<IStableProbingSwitch*>(new StableProbingSwitch);
}

}  // namespace qbk::standin
