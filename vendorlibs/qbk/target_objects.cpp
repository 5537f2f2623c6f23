// The stand-in's targets and measurement profiles. A probe or scanner target
// carries a tip and a face collection that raise events; a reflector answers the
// target interface only. Every profile answers the collection's profile interface;
// one may answer the custom trigger profile interface, whose option objects log
// the values put into them.

#include "vendorlibs/qbk/target_objects.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "vendorlibs/qbk/qbk_probe_objects.h"
#include "vendorlibs/qbk/tracker_script.h"

namespace qbk::standin {
namespace {

HResult GiveText(const char* call, std::u16string* out, const std::u16string& text)
{
    if (!out) return E_Pointer;
    if (const HResult hr = Call(call); Failed(hr)) return hr;
    *out = text;
    return S_Ok;
}

HResult GiveObject(const char* call, IUnknown** out, IUnknown* object)
{
    if (!out) return E_Pointer;
    *out = nullptr;
    if (const HResult hr = Call(call); Failed(hr)) return hr;
    object->AddRef();
    *out = object;
    return S_Ok;
}

// A tip or face collection; nothing is selected.
class SelectionCollection final : public Evented<ISelectionCollection> {
public:
    SelectionCollection(const Guid& own, const Guid& events, const char* name)
        : Evented(events), m_own(own), m_name(name)
    {
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return AnswerWithEvents(iid, object, m_own);
    }
    HResult get_Selected(IUnknown** item) override
    {
        if (!item) return E_Pointer;
        *item = nullptr;
        return Call(std::string(m_name) + ".Selected");
    }

private:
    Guid m_own;
    const char* m_name;
};

class Target final : public RefCounted<ITarget>, public IProbeTarget {
public:
    explicit Target(ScriptedTarget script)
        : m_script(std::move(script)),
          m_tips(new SelectionCollection(IID_TipCollection, DIID_TipCollectionEvents, "Tips")),
          m_faces(new SelectionCollection(IID_ProbeFaceCollection, DIID_ProbeFaceCollectionEvents, "Faces"))
    {
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        const Guid* probe = m_script.probeType == 21   ? &IID_FirstKindProbe
                            : m_script.probeType == 23 ? &IID_SecondKindProbe
                            : m_script.probeType == 24 ? &IID_ScannerTarget
                                                       : nullptr;
        if (probe && object && iid == *probe) {
            AddRef();
            *object = static_cast<IProbeTarget*>(this);
            return S_Ok;
        }
        if (m_script.probeType == 20 && iid == IID_Reflector)
            return Answer(iid, object, {{IID_Reflector, static_cast<ITarget*>(this)}});
        return Answer(iid, object, {{IID_Target, static_cast<ITarget*>(this)}});
    }
    uint32_t AddRef() override { return RefCounted::AddRef(); }
    uint32_t Release() override { return RefCounted::Release(); }

    HResult get_Name(std::u16string* v) override { return GiveText("Target.Name", v, m_script.name); }
    HResult get_TargetText(std::u16string* v) override { return GiveText("Target.Text", v, {}); }
    HResult get_TargetText2(std::u16string* v) override { return GiveText("Target.Text2", v, {}); }
    HResult get_TargetValue(double* v) override
    {
        if (!v) return E_Pointer;
        *v = 0;
        return Call("Target.Value");
    }
    HResult get_GuidText(std::u16string* v) override { return GiveText("Target.GuidText", v, m_script.guid); }

    HResult get_ProbeNumberText(std::u16string* v) override
    {
        return GiveText("Probe.ProbeNumberText", v, m_script.probeNumber);
    }
    HResult get_Identification(IUnknown** object) override
    {
        if (!object) return E_Pointer;
        *object = nullptr;
        return Call("Probe.Identification");
    }
    HResult get_TipCollection(IUnknown** tips) override
    {
        return GiveObject("Probe.TipCollection", tips, static_cast<ISelectionCollection*>(m_tips));
    }
    HResult get_FaceCollection(IUnknown** faces) override
    {
        return GiveObject("Probe.FaceCollection", faces, static_cast<ISelectionCollection*>(m_faces));
    }

private:
    ~Target() override
    {
        m_faces->Release();
        m_tips->Release();
    }
    ScriptedTarget m_script;
    SelectionCollection* m_tips;
    SelectionCollection* m_faces;
};

// An option of the custom trigger profile; a value put in is logged as "<name>=<value>".
class Option final : public RefCounted<IIntegerOption>, public INumericOption {
public:
    Option(const Guid& own, const char* name) : m_own(own), m_name(name) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        if (object && iid == m_own && m_own == IID_ProfileNumericOption) {
            AddRef();
            *object = static_cast<INumericOption*>(this);
            return S_Ok;
        }
        return Answer(iid, object, {{m_own, static_cast<IIntegerOption*>(this)}});
    }
    uint32_t AddRef() override { return RefCounted::AddRef(); }
    uint32_t Release() override { return RefCounted::Release(); }
    HResult put_Value(int32_t value) override { return Call(m_name, std::to_string(value)); }
    HResult put_Value(double value) override { return Call(m_name, std::to_string(value)); }

private:
    Guid m_own;
    const char* m_name;
};

class Profile final : public Evented<ICustomTriggerProfile> {
public:
    explicit Profile(bool custom) : Evented(DIID_CustomTriggerProfileEvents), m_custom(custom) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        if (!m_custom && iid == IID_CustomTriggerProfile) {
            if (object) *object = nullptr;
            return E_NoInterface;
        }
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

private:
    HResult Hand(const char* name, const Guid& own, IUnknown** out)
    {
        if (!out) return E_Pointer;
        *out = nullptr;
        if (const HResult hr = Call(name); Failed(hr)) return hr;
        *out = static_cast<IIntegerOption*>(new Option(own, name));
        return S_Ok;
    }
    bool m_custom;
};

class ProfileCollection final : public RefCounted<ICollection> {
public:
    ProfileCollection()
    {
        std::lock_guard lock(ScriptLock());
        const TrackerScript& s = Script();
        for (int32_t i = 0; i < s.profileCount; ++i)
            m_profiles.push_back(new Profile(i == s.customProfileIndex));
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_ProfileCollection, static_cast<ICollection*>(this)}});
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
        if (const HResult hr = Call("Profiles.Item", std::to_string(index)); Failed(hr)) return hr;
        std::lock_guard lock(m_profilesLock);
        const auto& profiles = Profiles();
        if (index < 0 || static_cast<size_t>(index) >= profiles.size()) return E_InvalidArg;
        profiles[static_cast<size_t>(index)]->AddRef();
        *item = static_cast<ICustomTriggerProfile*>(profiles[static_cast<size_t>(index)]);
        return S_Ok;
    }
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
        for (Profile* profile : m_profiles) profile->Release();
    }
    // The profiles as the script has them now: those not made yet are made, each
    // once (the caller holds the profiles' lock).
    const std::vector<Profile*>& Profiles()
    {
        std::lock_guard lock(ScriptLock());
        const TrackerScript& s = Script();
        while (m_profiles.size() < static_cast<size_t>(std::max(s.profileCount, 0)))
            m_profiles.push_back(
                new Profile(static_cast<int32_t>(m_profiles.size()) == s.customProfileIndex));
        return m_profiles;
    }
    std::mutex m_profilesLock;
    std::vector<Profile*> m_profiles;
};

}  // namespace

size_t ScriptedTargetCount()
{
    std::lock_guard lock(ScriptLock());
    return Script().targets.size();
}

IUnknown* NewScriptedTarget(size_t index)
{
    ScriptedTarget script;
    {
        std::lock_guard lock(ScriptLock());
        const auto& targets = Script().targets;
        if (index >= targets.size()) return nullptr;
        script = targets[index];
    }
    return static_cast<ITarget*>(new Target(std::move(script)));
}

bool IsSelectedTarget(size_t index)
{
    std::lock_guard lock(ScriptLock());
    const TrackerScript& s = Script();
    return index < s.targets.size() && !s.selectedTarget.empty() && s.targets[index].guid == s.selectedTarget;
}

IUnknown* NewProfileCollection()
{
    return new ProfileCollection;
}

EventSource* CustomProfileEvents(IUnknown* profiles)
{
    return profiles ? static_cast<ProfileCollection*>(profiles)->CustomEvents() : nullptr;
}

}  // namespace qbk::standin

using namespace qbk::standin;

extern "C" void QBKScript_AddTarget(int32_t probeType, const char16_t* guid, const char16_t* name,
                                    const char16_t* probeNumber)
{
    std::lock_guard lock(ScriptLock());
    Script().targets.push_back(
        {probeType, guid ? guid : u"", name ? name : u"", probeNumber ? probeNumber : u""});
}

extern "C" void QBKScript_SetProfiles(int32_t count, int32_t customIndex)
{
    std::lock_guard lock(ScriptLock());
    Script().profileCount = count;
    Script().customProfileIndex = customIndex;
}

extern "C" void QBKScript_SelectTarget(const char16_t* guid)
{
    std::lock_guard lock(ScriptLock());
    Script().selectedTarget = guid ? guid : u"";
}
