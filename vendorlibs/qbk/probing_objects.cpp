/*
 * Makes the small objects a tracker hands out for its selected profile, its two on/off switches,
 * its overview camera and its reflector search. The classes are private to this file; callers get
 * them from the New functions as IUnknown with a count of one and query for the interface they
 * want. Methods that act or hand something out go through Call first and return its failing code
 * before changing the script. The switches keep no state of their own: they read and write flags
 * of the shared Script() under ScriptLock().
 */
#include "vendorlibs/qbk/probing_objects.h"

#include <string>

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

// An on/off switch of the script: stable probing or Relatch.
class StableProbingSwitch final : public RefCounted<IStableProbingSwitch> {
public:
    // The member pointer selects which script flag this switch works on, and the name prefixes its
    // calls: "Relatch" with relatchOn gives the calls "Relatch.Get" and "Relatch.On".
    StableProbingSwitch(const char* name, bool TrackerScript::*on) : m_name(name), m_on(on) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_StableProbingSwitch, static_cast<IStableProbingSwitch*>(this)}});
    }
    HResult get_On(int16_t* on) override
    {
        if (!on) return E_Pointer;
        // The call comes before the lock is taken, and a failing one leaves *on unwritten. True is
        // then reported as -1, the VARIANT_BOOL form.
        if (const HResult hr = Call(m_name + ".Get"); Failed(hr)) return hr;
        std::lock_guard lock(ScriptLock());
        *on = Script().*m_on ? -1 : 0;
        return S_Ok;
    }
    // Any nonzero value means on: put_On(-1) passes "1" to the call and stores true. When the call
    // fails the flag keeps its old value.
    HResult put_On(int16_t on) override
    {
        if (const HResult hr = Call(m_name + ".On", std::to_string(on != 0 ? 1 : 0)); Failed(hr)) return hr;
        std::lock_guard lock(ScriptLock());
        Script().*m_on = on != 0;
        return S_Ok;
    }

private:
    std::string m_name;
    bool TrackerScript::*m_on;
};

class CameraDialog final : public RefCounted<ICameraDialog> {
public:
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_CameraDialog, static_cast<ICameraDialog*>(this)}});
    }
    HResult Show() override { return Call("CameraDialog.Show"); }
};

class OverviewCamera final : public RefCounted<IOverviewCamera> {
public:
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_OverviewCamera, static_cast<IOverviewCamera*>(this)}});
    }
    HResult get_CameraDialog(IUnknown** dialog) override
    {
        if (!dialog) return E_Pointer;
        *dialog = nullptr;
        if (const HResult hr = Call("OverviewCamera.Dialog"); Failed(hr)) return hr;
        *dialog = static_cast<ICameraDialog*>(new CameraDialog);
        return S_Ok;
    }
};

class ReflectorSearch final : public RefCounted<IReflectorSearch> {
public:
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_ReflectorSearch, static_cast<IReflectorSearch*>(this)}});
    }
    HResult Search() override { return Call("ReflectorSearch.Search"); }
};

class RelatchHolder final : public RefCounted<IRelatchHolder> {
public:
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_RelatchHolder, static_cast<IRelatchHolder*>(this)}});
    }
    // Each call makes a new switch, yet all of them share relatchOn, so a value put through one is
    // read back through the next.
    HResult get_Setting(IUnknown** setting) override
    {
        if (!setting) return E_Pointer;
        *setting = nullptr;
        if (const HResult hr = Call("Relatch.Setting"); Failed(hr)) return hr;
        *setting =
            static_cast<IStableProbingSwitch*>(new StableProbingSwitch("Relatch", &TrackerScript::relatchOn));
        return S_Ok;
    }
};

}  // namespace

// The kind is copied under the lock and the object is made after it is let go. A kind outside the
// three known ones gives a marker that answers kOtherProfile, which lets a caller meet an
// unfamiliar profile.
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
    return static_cast<IStableProbingSwitch*>(
        new StableProbingSwitch("StableProbing", &TrackerScript::stableProbingOn));
}

IUnknown* NewOverviewCamera()
{
    return static_cast<IOverviewCamera*>(new OverviewCamera);
}

IUnknown* NewReflectorSearch()
{
    return static_cast<IReflectorSearch*>(new ReflectorSearch);
}

// The holder itself stores nothing; the setting it leads to lives in the script and outlasts it.
IUnknown* NewRelatchHolder()
{
    return static_cast<IRelatchHolder*>(new RelatchHolder);
}

}  // namespace qbk::standin
