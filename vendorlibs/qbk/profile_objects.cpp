// The stand-in's measurement profiles. Every profile answers the collection's
// profile interface; one may answer the custom trigger profile interface, whose
// option objects log the values put into them.

#include "vendorlibs/qbk/profile_objects.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "vendorlibs/qbk/probing_objects.h"
#include "vendorlibs/qbk/qbk_probe_objects.h"
#include "vendorlibs/qbk/tracker_script.h"

namespace qbk::standin {
namespace {

// An option of the custom trigger profile; a value put in is logged as "<name>=<value>".
class Option final : public RefCounted<IIntegerOption>, public INumericOption {
public:
    // The name is kept as a pointer and not copied, so it must outlive the option; Hand passes on
    // the string literals of the getters.
    Option(const Guid& own, const char* name) : m_own(own), m_name(name) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        // This has to come before Answer, which would hand out the IIntegerOption pointer for the
        // same identifier, and a double put through it would reach the wrong method table. A null
        // object falls through to Answer and gets E_Pointer.
        if (object && iid == m_own && m_own == IID_ProfileNumericOption) {
            AddRef();
            *object = static_cast<INumericOption*>(this);
            return S_Ok;
        }
        return Answer(iid, object, {{m_own, static_cast<IIntegerOption*>(this)}});
    }
    // Both bases declare the counting methods; forwarding them to RefCounted gives the two faces
    // one shared count.
    uint32_t AddRef() override { return RefCounted::AddRef(); }
    uint32_t Release() override { return RefCounted::Release(); }
    HResult put_Value(int32_t value) override { return Call(m_name, std::to_string(value)); }
    HResult put_Value(double value) override { return Call(m_name, std::to_string(value)); }

private:
    Guid m_own;
    const char* m_name;
};

// A named profile's accuracy (stationary) or parameter (continuous), kept in the script.
class ProfileValue final : public RefCounted<IAccuracy>, public IProfileParameter {
public:
    // Holds just the index and looks the profile up on each access, so several of these objects
    // for one profile see each other's changes.
    explicit ProfileValue(size_t index) : m_index(index) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        // The int32_t and double methods sit in different bases, so the double face needs its own
        // cast; other identifiers, IUnknown included, go to the accuracy face.
        if (object && iid == IID_ProfileNumericOption) {
            AddRef();
            *object = static_cast<IProfileParameter*>(this);
            return S_Ok;
        }
        return Answer(iid, object, {{IID_Accuracy, static_cast<IAccuracy*>(this)}});
    }
    uint32_t AddRef() override { return RefCounted::AddRef(); }
    uint32_t Release() override { return RefCounted::Release(); }
    HResult get_Value(int32_t* value) override
    {
        if (!value) return E_Pointer;
        std::lock_guard lock(ScriptLock());
        *value = Named().accuracy;
        return S_Ok;
    }
    HResult put_Value(int32_t value) override
    {
        // The call is made before the lock and before the change, so a failing code leaves the
        // stored accuracy alone. The parameter below works the same way.
        if (const HResult hr = Call("Accuracy.Put", std::to_string(value)); Failed(hr)) return hr;
        std::lock_guard lock(ScriptLock());
        Named().accuracy = value;
        return S_Ok;
    }
    HResult get_Value(double* value) override
    {
        if (!value) return E_Pointer;
        std::lock_guard lock(ScriptLock());
        *value = Named().parameter;
        return S_Ok;
    }
    HResult put_Value(double value) override
    {
        if (const HResult hr = Call("Parameter.Put", std::to_string(value)); Failed(hr)) return hr;
        std::lock_guard lock(ScriptLock());
        Named().parameter = value;
        return S_Ok;
    }

private:
    // Callers hold ScriptLock() while they use the reference, because adding a named profile can
    // move the vector's elements. An index past the end makes at() throw.
    TrackerScript::NamedProfile& Named() { return Script().namedProfiles.at(m_index); }
    size_t m_index;
};

// One object plays up to four roles behind a single count: the custom trigger profile with its
// events, the general profile, and the stationary or continuous profile of its kind.
class Profile final : public Evented<ICustomTriggerProfile>,
                      public IMeasurementProfile,
                      public IStationaryProfile,
                      public IContinuousProfile {
public:
    // `named`: the index of its named profile in the script, or -1.
    Profile(bool custom, int32_t named)
        : Evented(DIID_CustomTriggerProfileEvents), m_custom(custom), m_named(named)
    {
    }
    uint32_t AddRef() override { return Evented::AddRef(); }
    uint32_t Release() override { return Evented::Release(); }
    // Named profiles are tried first, by the kind the script holds at that moment. With kind
    // QBK_PROFILE_STATIONARY, IID_Profile and IID_StationaryProfile are answered here, while
    // IID_ContinuousTimeProfile leaves answer null and goes on to the checks below.
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        if (object && m_named >= 0) {
            const uint32_t kind = NamedKind();
            void* answer = nullptr;
            if (iid == IID_Profile) answer = static_cast<IMeasurementProfile*>(this);
            if (iid == IID_StationaryProfile && kind == QBK_PROFILE_STATIONARY)
                answer = static_cast<IStationaryProfile*>(this);
            if ((iid == IID_ContinuousTimeProfile && kind == QBK_PROFILE_CONTINUOUS_TIME) ||
                (iid == IID_ContinuousDistanceProfile && kind == QBK_PROFILE_CONTINUOUS_DISTANCE))
                answer = static_cast<IContinuousProfile*>(this);
            if (answer) {
                AddRef();
                *object = answer;
                return S_Ok;
            }
        }
        // A profile that is not custom must refuse this explicitly, since the last line would
        // otherwise offer the custom trigger interface for it.
        if (!m_custom && iid == IID_CustomTriggerProfile) {
            if (object) *object = nullptr;
            return E_NoInterface;
        }
        // The empty list matches nothing, so the result is E_NoInterface with *object cleared, or
        // E_Pointer for a null object.
        if (!m_custom && iid == IID_EventSource) return Answer(iid, object, {});
        return AnswerWithEvents(iid, object, IID_CustomTriggerProfile);
    }
    HResult get_Option1(IUnknown** o) override { return Hand("Profile.Option1", IID_ProfileOption1, o); }
    HResult get_Option3(IUnknown** o) override { return Hand("Profile.Option3", IID_ProfileOption3, o); }
    HResult get_Option2(IUnknown** o) override { return Hand("Profile.Option2", IID_ProfileOption2, o); }
    HResult get_NumericOption(IUnknown** o) override
    {
        return Hand("Profile.NumericOption", IID_ProfileNumericOption, o);
    }
    bool IsCustom() const { return m_custom; }
    // An unnamed profile stores -1 here; while named profiles exist, get_Selected then reports
    // success with a null profile.
    HResult Select() override
    {
        if (const HResult hr = Call("Profile.Select", std::to_string(m_named)); Failed(hr)) return hr;
        std::lock_guard lock(ScriptLock());
        Script().selectedNamedProfile = m_named;
        return S_Ok;
    }
    HResult get_Name(std::u16string* name) override
    {
        if (!name) return E_Pointer;
        std::lock_guard lock(ScriptLock());
        *name = m_named >= 0 ? Script().namedProfiles.at(static_cast<size_t>(m_named)).name : u"";
        return S_Ok;
    }
    // Accuracy and parameter give the same sort of object; the caller picks the integer or the
    // double face by the identifier it queries.
    HResult get_Accuracy(IUnknown** accuracy) override { return NamedValue(accuracy); }
    HResult get_Parameter(IUnknown** parameter) override { return NamedValue(parameter); }

private:
    uint32_t NamedKind()
    {
        std::lock_guard lock(ScriptLock());
        return Script().namedProfiles.at(static_cast<size_t>(m_named)).kind;
    }
    // Needs m_named to be 0 or more, the condition under which the named branch of QueryInterface
    // gives out the stationary and continuous faces.
    HResult NamedValue(IUnknown** out)
    {
        if (!out) return E_Pointer;
        *out = static_cast<IAccuracy*>(new ProfileValue(static_cast<size_t>(m_named)));
        return S_Ok;
    }
    // The name serves twice: for the call that fetches the option, and later for the calls that
    // put values into it. *out is cleared first, so a failing call hands back null.
    HResult Hand(const char* name, const Guid& own, IUnknown** out)
    {
        if (!out) return E_Pointer;
        *out = nullptr;
        if (const HResult hr = Call(name); Failed(hr)) return hr;
        *out = static_cast<IIntegerOption*>(new Option(own, name));
        return S_Ok;
    }
    bool m_custom;
    int32_t m_named;
};

// The cast turns a negative index into a huge one, so a single comparison covers both ends. With
// two named profiles, 0 and 1 come back unchanged and 2 gives -1.
int32_t NamedIndex(const TrackerScript& s, int32_t i)
{
    return static_cast<size_t>(i) < s.namedProfiles.size() ? i : -1;
}

class ProfileCollection final : public RefCounted<IMeasurementProfileCollection> {
public:
    ProfileCollection()
    {
        std::lock_guard lock(ScriptLock());
        const TrackerScript& s = Script();
        // A count of zero or less makes no profiles, and a customProfileIndex of -1 matches none
        // of them. Each new profile's first reference belongs to the collection.
        for (int32_t i = 0; i < s.profileCount; ++i)
            m_profiles.push_back(new Profile(i == s.customProfileIndex, NamedIndex(s, i)));
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object,
                      {{IID_ProfileCollection, static_cast<IMeasurementProfileCollection*>(this)}});
    }
    // Without named profiles this gives a fresh marker of the script's profile kind; with them it
    // gives the collection's own profile at the selected index, or null with S_Ok when that index
    // is out of range.
    HResult get_Selected(IUnknown** profile) override
    {
        if (!profile) return E_Pointer;
        if (const HResult hr = Call("Profiles.Selected"); Failed(hr)) return hr;
        int32_t named = -1;
        bool anyNamed = false;
        {
            // The script's lock is let go before m_profilesLock is taken. Profiles() takes the
            // script's lock while m_profilesLock is held, so holding them here in the opposite
            // order could deadlock.
            std::lock_guard lock(ScriptLock());
            anyNamed = !Script().namedProfiles.empty();
            named = Script().selectedNamedProfile;
        }
        if (!anyNamed) {
            *profile = NewSelectedProfile();
            return S_Ok;
        }
        *profile = nullptr;
        std::lock_guard lock(m_profilesLock);
        const auto& profiles = Profiles();
        if (named < 0 || static_cast<size_t>(named) >= profiles.size()) return S_Ok;
        // The caller's reference is added on top of the collection's own, which stays until the
        // collection is destroyed.
        profiles[static_cast<size_t>(named)]->AddRef();
        *profile = static_cast<ICustomTriggerProfile*>(profiles[static_cast<size_t>(named)]);
        return S_Ok;
    }
    HResult get_Count(int32_t* count) override
    {
        if (!count) return E_Pointer;
        if (const HResult hr = Call("Profiles.Count"); Failed(hr)) return hr;
        std::lock_guard lock(m_profilesLock);
        *count = static_cast<int32_t>(Profiles().size());
        return S_Ok;
    }
    HResult get_Item(int32_t index, IUnknown** item) override
    {
        if (!item) return E_Pointer;
        *item = nullptr;
        // The requested index is passed to the call even when it turns out to be out of range; the
        // range check against 0 to size - 1 follows and gives E_InvalidArg.
        if (const HResult hr = Call("Profiles.Item", std::to_string(index)); Failed(hr)) return hr;
        std::lock_guard lock(m_profilesLock);
        const auto& profiles = Profiles();
        if (index < 0 || static_cast<size_t>(index) >= profiles.size()) return E_InvalidArg;
        profiles[static_cast<size_t>(index)]->AddRef();
        *item = static_cast<ICustomTriggerProfile*>(profiles[static_cast<size_t>(index)]);
        return S_Ok;
    }
    // Stops at the first custom profile and adds a reference for the caller to its event source;
    // gives null when there is none.
    EventSource* CustomEvents()
    {
        std::lock_guard lock(m_profilesLock);
        for (Profile* profile : Profiles())
            if (profile->IsCustom()) {
                profile->Events().AddRef();
                return &profile->Events();
            }
        return nullptr;
    }

private:
    ~ProfileCollection() override
    {
        // Drops just the collection's references, so a profile that a caller still holds lives on.
        for (Profile* profile : m_profiles) profile->Release();
    }
    // The profiles as the script has them now: those not made yet are made, each
    // once (the caller holds the profiles' lock).
    const std::vector<Profile*>& Profiles()
    {
        std::lock_guard lock(ScriptLock());
        const TrackerScript& s = Script();
        // The list grows but does not shrink: with two made and a count of 4, indexes 2 and 3 are
        // added; a later count of 1 leaves all four. Profiles already made keep their custom flag
        // and named index. The max matters because a negative count cast to size_t would be huge
        // and the loop would go on adding.
        while (m_profiles.size() < static_cast<size_t>(std::max(s.profileCount, 0))) {
            const auto i = static_cast<int32_t>(m_profiles.size());
            m_profiles.push_back(new Profile(i == s.customProfileIndex, NamedIndex(s, i)));
        }
        return m_profiles;
    }
    std::mutex m_profilesLock;
    std::vector<Profile*> m_profiles;
};

}  // namespace

IUnknown* NewProfileCollection()
{
    return new ProfileCollection;
}

// The cast is not checked at run time, so a non-null argument has to come from
// NewProfileCollection.
EventSource* CustomProfileEvents(IUnknown* profiles)
{
    return profiles ? static_cast<ProfileCollection*>(profiles)->CustomEvents() : nullptr;
}

}  // namespace qbk::standin

using namespace qbk::standin;

// Adding a profile resets the count to the number of named ones and clears the custom index, so
// QBKScript_SetProfiles has to come afterwards if both are wanted. Adding a third with a nonzero
// selected makes index 2 the selected one; zero leaves the earlier choice. A null name is stored
// as an empty one.
extern "C" void QBKScript_AddNamedProfile(uint32_t kind, const char16_t* name, int32_t accuracy,
                                          double parameter, int32_t selected)
{
    std::lock_guard lock(ScriptLock());
    TrackerScript& s = Script();
    s.namedProfiles.push_back({kind, name ? std::u16string(name) : std::u16string(), accuracy, parameter});
    s.profileCount = static_cast<int32_t>(s.namedProfiles.size());
    s.customProfileIndex = -1;
    if (selected != 0) s.selectedNamedProfile = s.profileCount - 1;
}

// Leaves the named profiles as they are; a count above their number adds unnamed ones. An existing
// collection picks up a larger count at its next access, but the custom index affects just the
// profiles made from then on.
extern "C" void QBKScript_SetProfiles(int32_t count, int32_t customIndex)
{
    std::lock_guard lock(ScriptLock());
    Script().profileCount = count;
    Script().customProfileIndex = customIndex;
}
