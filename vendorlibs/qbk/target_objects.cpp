// The stand-in's targets: a target answers the common target interface and, by its
// kind, the reflector interface or one of the three probe interfaces, each handed
// out as an object of its own that reads the same scripted values. A probe target's
// tip and face collections are made once with the target and raise events.

#include "vendorlibs/qbk/target_objects.h"

#include <new>

#include "vendorlibs/qbk/objects.h"
#include "vendorlibs/qbk/tracker_script.h"

namespace qbk::standin {
namespace {

// A null pointer becomes an empty string, since building a u16string from null is undefined. A
// script field left null and one set to empty text therefore read the same afterwards.
std::u16string TextOf(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// Hands out a new object with the reference it was made with.
HResult HandNew(IUnknown** out, IUnknown* object)
{
    // With nowhere to put the object, its single reference is dropped here, so callers can pass a
    // freshly made object straight in without leaking it.
    if (!out) {
        object->Release();
        return E_Pointer;
    }
    *out = object;
    return S_Ok;
}

// Logs `call` and, unless the script fails it, gives `value`.
template <class T>
HResult GiveLogged(const char* call, T* out, const T& value)
{
    // Checked before Call, so a read with no place for its result is not logged.
    if (!out) return E_Pointer;
    if (const HResult hr = Call(call); Failed(hr)) return hr;
    *out = value;
    return S_Ok;
}

// Logs `call` and, unless the script fails it, gives `object` with a new reference.
HResult GiveShared(const char* call, IUnknown** out, IUnknown* object)
{
    // Unlike HandNew, this serves objects the holder goes on owning, so a refused call has nothing
    // to release.
    if (!out) return E_Pointer;
    *out = nullptr;
    if (const HResult hr = Call(call); Failed(hr)) return hr;
    // The holder keeps its own reference and the caller gets a second one, to be released
    // separately.
    object->AddRef();
    *out = object;
    return S_Ok;
}

// A bare number behind an interface; it carries a face's identifier in one place and a probe's
// kind in another.
class Identification final : public RefCounted<IIdentification> {
public:
    explicit Identification(int32_t id) : m_id(id) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Identification, static_cast<IIdentification*>(this)}});
    }
    HResult get_Identifier(int32_t* id) override { return PutValue(id, m_id); }

private:
    int32_t m_id;
};

// A face keeps copies of its values and no link to a target, so it can be made by a Target or on
// its own by QBKScript_CreateFace.
class Face final : public RefCounted<IFace> {
public:
    Face(int32_t id, std::u16string text, double value) : m_id(id), m_text(std::move(text)), m_value(value) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Face, static_cast<IFace*>(this)}});
    }
    HResult get_Value(double* value) override { return PutValue(value, m_value); }
    HResult get_Text(std::u16string* text) override { return PutValue(text, m_text); }
    HResult get_Identification(IUnknown** object) override
    {
        // Each read makes a new Identification, so two reads give two objects with the same
        // number.
        return HandNew(object, static_cast<IIdentification*>(new Identification(m_id)));
    }

private:
    int32_t m_id;
    std::u16string m_text;
    double m_value;
};

// Holds its own copy of the whole scripted target, so a tip stays readable after the target that
// made it is gone.
class Tip final : public RefCounted<ITip> {
public:
    explicit Tip(const ScriptedTarget& t) : m_t(t) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Tip, static_cast<ITip*>(this)}});
    }
    HResult get_Identifier(std::u16string* v) override { return PutValue(v, m_t.tipIdentifier); }
    HResult get_Text4(std::u16string* v) override { return PutValue(v, m_t.tipText4); }
    HResult get_Name(std::u16string* v) override { return PutValue(v, m_t.tipName); }
    HResult get_Text(std::u16string* v) override { return PutValue(v, m_t.tipText); }
    HResult get_Text3(std::u16string* v) override { return PutValue(v, m_t.tipText3); }
    HResult get_Value(double* v) override { return PutValue(v, m_t.numbers.tipValue); }
    HResult get_Value2(IUnknown** v) override
    {
        // This value and the diameter are handed out as value objects that answer IID_TargetValue,
        // while get_Value gives a plain double.
        return HandNew(v, static_cast<IValue*>(new NumberValue(IID_TargetValue, m_t.numbers.tipValue2)));
    }
    HResult get_Diameter(IUnknown** v) override
    {
        return HandNew(v, static_cast<IValue*>(new NumberValue(IID_TargetValue, m_t.numbers.tipDiameter)));
    }
    HResult get_Kind(int32_t* v) override { return PutValue(v, m_t.numbers.tipKind); }

private:
    ScriptedTarget m_t;
};

// The tip or face collection of a probe target: its selected element, if any.
class SelectionCollection final : public Evented<ISelectedElement> {
public:
    // Takes over the reference in `selected` without adding one. `own` is the identifier the
    // object answers to, which lets one class serve as both the tip and the face collection.
    // `name` is kept as a pointer, so it must outlive the collection; Target passes literals.
    SelectionCollection(const Guid& own, const Guid& events, const char* name, IUnknown* selected)
        : Evented(events), m_own(own), m_name(name), m_selected(selected)
    {
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return AnswerWithEvents(iid, object, m_own);
    }
    HResult get_Selected(IUnknown** element) override
    {
        if (!element) return E_Pointer;
        *element = nullptr;
        // The call name is put together from the collection's name, so the tip collection logs
        // "Tips.Selected" and the face collection "Faces.Selected".
        if (const HResult hr = Call(std::string(m_name) + ".Selected"); Failed(hr)) return hr;
        *element = m_selected;
        // Having no selected element is a success with a null result, so callers have to test the
        // pointer as well as the result code.
        if (m_selected) m_selected->AddRef();
        return S_Ok;
    }

private:
    ~SelectionCollection() override
    {
        if (m_selected) m_selected->Release();
    }
    Guid m_own;
    const char* m_name;
    IUnknown* m_selected;  // owned reference, or null
};

// Made by Target::QueryInterface for a reflector target; it works on its own copy of the script
// values and needs nothing from that target later.
class Reflector final : public RefCounted<IReflector> {
public:
    explicit Reflector(const ScriptedTarget& t) : m_t(t) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Reflector, static_cast<IReflector*>(this)}});
    }
    HResult get_Value1(IUnknown** v) override
    {
        return HandNew(
            v, static_cast<IValue*>(new NumberValue(IID_TargetValue, m_t.numbers.reflectorValues[0])));
    }
    HResult get_Value2(IUnknown** v) override
    {
        return HandNew(
            v, static_cast<IValue*>(new NumberValue(IID_TargetValue, m_t.numbers.reflectorValues[1])));
    }
    // Selecting writes this target's guid into the shared script. IsSelectedTarget compares
    // against that text, so the tracker's target collection reports this target as selected from
    // then on. When the script fails the call, the earlier selection stays.
    HResult Select() override
    {
        if (const HResult hr = Call("Reflector.Select"); Failed(hr)) return hr;
        std::lock_guard lock(ScriptLock());
        Script().selectedTarget = m_t.guid;
        return S_Ok;
    }

private:
    ScriptedTarget m_t;
};

// One class stands for the three probe kinds; they differ in the identifier given as `iid`, which
// is the one it answers to.
class ProbeTarget final : public RefCounted<IProbeTarget> {
public:
    ProbeTarget(const Guid& iid, const ScriptedTarget& t, IUnknown* tips, IUnknown* faces)
        : m_iid(iid), m_t(t), m_tips(tips), m_faces(faces)
    {
        // The collections belong to the Target and are shared by the probe objects made from it,
        // so events raised on a collection reach the same object whichever probe handed it out.
        // These references keep both collections alive if the Target goes first.
        m_tips->AddRef();
        m_faces->AddRef();
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{m_iid, static_cast<IProbeTarget*>(this)}});
    }
    HResult get_NumberText(std::u16string* v) override
    {
        return GiveLogged("Probe.ProbeNumberText", v, m_t.probeNumberText);
    }
    HResult get_Identification(IUnknown** v) override
    {
        if (!v) return E_Pointer;
        *v = nullptr;
        // HandNew comes after the logged call, so a scripted failure makes no object and leaves
        // the null set above.
        if (const HResult hr = Call("Probe.Identification"); Failed(hr)) return hr;
        return HandNew(v, static_cast<IIdentification*>(new Identification(m_t.numbers.probeKind)));
    }
    HResult get_TipCollection(IUnknown** v) override { return GiveShared("Probe.TipCollection", v, m_tips); }
    HResult get_FaceCollection(IUnknown** v) override
    {
        return GiveShared("Probe.FaceCollection", v, m_faces);
    }

private:
    ~ProbeTarget() override
    {
        m_faces->Release();
        m_tips->Release();
    }
    Guid m_iid;
    ScriptedTarget m_t;
    IUnknown* m_tips;
    IUnknown* m_faces;
};

class Target final : public RefCounted<ITarget> {
public:
    // Each collection is made with its element already chosen: a zero hasTip or hasFace passes
    // null, and get_Selected then gives null. The new tip or face goes in with its first
    // reference, which the collection owns.
    explicit Target(const ScriptedTarget& t)
        : m_t(t),
          m_tips(static_cast<ISelectedElement*>(
              new SelectionCollection(IID_TipCollection, DIID_TipCollectionEvents, "Tips",
                                      t.numbers.hasTip ? static_cast<ITip*>(new Tip(t)) : nullptr))),
          m_faces(static_cast<ISelectedElement*>(new SelectionCollection(
              IID_FaceCollection, DIID_ProbeFaceCollectionEvents, "Faces",
              t.numbers.hasFace
                  ? static_cast<IFace*>(new Face(t.numbers.faceId, t.faceText, t.numbers.faceValue))
                  : nullptr)))
    {
    }
    // The reflector and probe interfaces are separate objects made per query, so asking twice
    // gives two pointers. Each carries its first reference for the caller, hence no AddRef on
    // those paths.
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        if (!object) return E_Pointer;
        const uint32_t kind = m_t.numbers.kind;
        if (iid == IID_Reflector && kind == QBK_TARGET_REFLECTOR) {
            *object = static_cast<IReflector*>(new Reflector(m_t));
            return S_Ok;
        }
        // Picks the one probe identifier this kind may answer. A target of kind QBK_TARGET_SCANNER
        // asked for IID_ProbeFirstKind gets `probe` pointing at IID_ScannerTarget, matches nothing
        // and falls through to Answer, which is offered just IID_Target.
        const Guid* probe = kind == QBK_TARGET_PROBE_FIRST    ? &IID_ProbeFirstKind
                            : kind == QBK_TARGET_PROBE_SECOND ? &IID_ProbeSecondKind
                            : kind == QBK_TARGET_SCANNER      ? &IID_ScannerTarget
                                                              : nullptr;
        if (probe && iid == *probe) {
            *object = static_cast<IProbeTarget*>(new ProbeTarget(*probe, m_t, m_tips, m_faces));
            return S_Ok;
        }
        return Answer(iid, object, {{IID_Target, static_cast<ITarget*>(this)}});
    }
    HResult get_Name(std::u16string* v) override { return GiveLogged("Target.Name", v, m_t.name); }
    HResult get_Text(std::u16string* v) override { return GiveLogged("Target.Text", v, m_t.text); }
    HResult get_Text2(std::u16string* v) override { return GiveLogged("Target.Text2", v, m_t.text2); }
    HResult get_Value(double* v) override
    {
        // Tested before GiveLogged, so a value scripted to fail gives E_Fail without a log entry,
        // even for a null `v`.
        if (m_t.numbers.failValue) return E_Fail;
        return GiveLogged("Target.Value", v, m_t.numbers.value);
    }
    HResult get_Guid(std::u16string* v) override { return GiveLogged("Target.Guid", v, m_t.guid); }

private:
    // Drops the target's references alone; a collection still held by a probe object or a caller
    // lives on.
    ~Target() override
    {
        m_faces->Release();
        m_tips->Release();
    }
    ScriptedTarget m_t;
    // Owned references, set in the constructor and never null; having no tip or face is expressed
    // inside the collection.
    IUnknown* m_tips;
    IUnknown* m_faces;
};

}  // namespace

// Copies the caller's struct and then each text into a string of its own, so the caller may free
// its strings once this returns.
ScriptedTarget::ScriptedTarget(const QBKScriptedTarget& script)
    : numbers(script),
      guid(TextOf(script.guid)),
      name(TextOf(script.name)),
      text(TextOf(script.text)),
      text2(TextOf(script.text2)),
      probeNumberText(TextOf(script.probeNumberText)),
      faceText(TextOf(script.faceText)),
      tipIdentifier(TextOf(script.tipIdentifier)),
      tipName(TextOf(script.tipName)),
      tipText(TextOf(script.tipText)),
      tipText3(TextOf(script.tipText3)),
      tipText4(TextOf(script.tipText4))
{
    // The struct copy above also took the caller's text pointers. They are cleared so that nothing
    // can read them after the caller's strings are gone; the strings beside `numbers` are what to
    // use.
    numbers.guid = numbers.name = numbers.text = numbers.text2 = numbers.probeNumberText = numbers.faceText =
        nullptr;
    numbers.tipIdentifier = numbers.tipName = numbers.tipText = numbers.tipText3 = numbers.tipText4 = nullptr;
}

// The object copies `target`, so the argument may be a temporary. On E_Fail the out pointer is
// null.
HResult CreateTargetObject(const ScriptedTarget& target, IUnknown** object)
{
    if (!object) return E_Pointer;
    *object = static_cast<ITarget*>(new (std::nothrow) Target(target));
    return *object ? S_Ok : E_Fail;
}

size_t ScriptedTargetCount()
{
    std::lock_guard lock(ScriptLock());
    return Script().targets.size();
}

IUnknown* NewScriptedTarget(size_t index)
{
    std::unique_lock lock(ScriptLock());
    const auto& targets = Script().targets;
    if (index >= targets.size()) return nullptr;
    // A copy, not a reference: once the lock is released another thread may add a target and make
    // the vector move its elements.
    const ScriptedTarget script = targets[index];
    lock.unlock();
    return static_cast<ITarget*>(new Target(script));
}

bool IsPreselectedTarget(size_t index)
{
    std::lock_guard lock(ScriptLock());
    const TrackerScript& s = Script();
    // An empty preselectedTarget means none. Without that test, a target scripted with no guid
    // would match it.
    return index < s.targets.size() && !s.preselectedTarget.empty() &&
           s.targets[index].guid == s.preselectedTarget;
}

bool IsSelectedTarget(size_t index)
{
    std::lock_guard lock(ScriptLock());
    const TrackerScript& s = Script();
    // The same rule as for the pre-selection: empty means none. The text compared here is set by
    // Reflector::Select or QBKScript_SelectTarget.
    return index < s.targets.size() && !s.selectedTarget.empty() && s.targets[index].guid == s.selectedTarget;
}

}  // namespace qbk::standin

using namespace qbk::standin;

// Appends, so the indexes of earlier targets hold. A tracker already connected picks the new one
// up the next time its collection is asked for an item or a selection.
extern "C" void QBKScript_AddTarget(const QBKScriptedTarget* target)
{
    if (!target) return;
    std::lock_guard lock(ScriptLock());
    Script().targets.emplace_back(*target);
}

// Null clears the selection. The guid is not checked against the listed targets, so it can be set
// before its target is added.
extern "C" void QBKScript_SelectTarget(const char16_t* guid)
{
    std::lock_guard lock(ScriptLock());
    Script().selectedTarget = TextOf(guid);
}

// Null clears the pre-selection, which is kept apart from the selection.
extern "C" void QBKScript_PreselectTarget(const char16_t* guid)
{
    std::lock_guard lock(ScriptLock());
    Script().preselectedTarget = TextOf(guid);
}

// Makes a target outside the script's list, so no tracker's collection will show it. A null
// `object` is caught by CreateTargetObject.
extern "C" qbk::HResult QBKScript_CreateTarget(const QBKScriptedTarget* target, qbk::IUnknown** object)
{
    if (!target) return qbk::E_Pointer;
    return CreateTargetObject(ScriptedTarget(*target), object);
}

// A null `text` gives a face with empty text; the caller owns the one reference.
extern "C" qbk::HResult QBKScript_CreateFace(int32_t faceId, const char16_t* text, double value,
                                             qbk::IUnknown** face)
{
    if (!face) return qbk::E_Pointer;
    *face = static_cast<qbk::IFace*>(new (std::nothrow) Face(faceId, TextOf(text), value));
    return *face ? qbk::S_Ok : qbk::E_Fail;
}
