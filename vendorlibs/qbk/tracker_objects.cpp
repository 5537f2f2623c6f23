// The stand-in's tracker object tree: the connection object, the tracker and the
// objects it hands out, each reading the script when asked. The objects that raise
// events carry an event source of their own; a connected tracker may stream live
// positions from a thread of its own.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "vendorlibs/qbk/event_source.h"
#include "vendorlibs/qbk/probing_objects.h"
#include "vendorlibs/qbk/profile_objects.h"
#include "vendorlibs/qbk/qbk_library.h"
#include "vendorlibs/qbk/target_objects.h"
#include "vendorlibs/qbk/tracker_script.h"

namespace qbk::standin {
namespace {

// A scripted value read under the script lock after the call was logged.
template <class T, class Read>
HResult Get(const std::string& call, T* out, Read read)
{
    // Checked ahead of Call, so a read without an out pointer is not logged.
    if (!out) return E_Pointer;
    if (const HResult hr = Call(call); Failed(hr)) return hr;
    // `read` runs with the lock held and its result is copied out before release, so a string
    // cannot change halfway through. Readers passed here should just pick a value and return it.
    std::lock_guard lock(ScriptLock());
    *out = read(Script());
    return S_Ok;
}

// Hands out `object` with a reference for the caller.
template <class T>
HResult Give(IUnknown** out, T* object)
{
    // A null `object` is a valid answer meaning none and still gives S_Ok. The added reference is
    // the caller's; whoever holds `object` keeps its own.
    if (!out) return E_Pointer;
    *out = object;
    if (object) object->AddRef();
    return S_Ok;
}

// The units can be set but not read back: each setter passes its number on to the log as text and
// keeps nothing. put_Unit8(3), for instance, logs "Units.8" with "3".
class Units final : public RefCounted<IUnits> {
public:
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Units, static_cast<IUnits*>(this)}});
    }
    HResult put_Unit8(int32_t v) override { return Call("Units.8", std::to_string(v)); }
    HResult put_Unit10(int32_t v) override { return Call("Units.10", std::to_string(v)); }
    HResult put_Unit12(int32_t v) override { return Call("Units.12", std::to_string(v)); }
    HResult put_Unit14(int32_t v) override { return Call("Units.14", std::to_string(v)); }
    HResult put_Unit16(int32_t v) override { return Call("Units.16", std::to_string(v)); }
    HResult put_Unit18(int32_t v) override { return Call("Units.18", std::to_string(v)); }
    HResult put_Unit20(int32_t v) override { return Call("Units.20", std::to_string(v)); }
};

// Holds one Units object for its whole life, so repeated reads of get_Units give the same object.
class Settings final : public RefCounted<ISettings> {
public:
    Settings() : m_units(new Units) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Settings, static_cast<ISettings*>(this)}});
    }
    HResult get_Units(IUnknown** units) override
    {
        // Call comes before the null check inside Give, so here even a read without an out pointer
        // is logged before it gives E_Pointer.
        if (const HResult hr = Call("Settings.Units"); Failed(hr)) return hr;
        return Give(units, static_cast<IUnknown*>(m_units));
    }
    HResult put_Setting9(int32_t v) override { return Call("Settings.9", std::to_string(v)); }
    HResult put_Setting11(int32_t v) override { return Call("Settings.11", std::to_string(v)); }

private:
    ~Settings() override { m_units->Release(); }
    Units* m_units;
};

// A copy of one scripted precondition taken when it is asked for; later changes to the script do
// not reach it.
class Precondition final : public RefCounted<IPrecondition> {
public:
    explicit Precondition(ScriptedPrecondition p) : m_p(std::move(p)) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Precondition, static_cast<IPrecondition*>(this)}});
    }
    HResult get_Number(int32_t* v) override { return PutValue(v, m_p.number); }
    HResult get_ThirdText(std::u16string* v) override { return PutValue(v, m_p.third); }
    HResult get_FirstText(std::u16string* v) override { return PutValue(v, m_p.first); }
    HResult get_SecondText(std::u16string* v) override { return PutValue(v, m_p.second); }

private:
    ScriptedPrecondition m_p;
};

// Keeps no list of its own. Count and Item each read the script at that moment, so the list may
// change between them and an index below an earlier count can be refused.
class PreconditionCollection final : public Evented<ICollection> {
public:
    PreconditionCollection() : Evented(DIID_PreconditionCollectionEvents) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return AnswerWithEvents(iid, object, IID_PreconditionCollection);
    }
    HResult get_Count(int32_t* count) override
    {
        return Get("Preconditions.Count", count,
                   [](TrackerScript& s) { return static_cast<int32_t>(s.preconditions.size()); });
    }
    HResult get_Item(int32_t index, IUnknown** item) override
    {
        if (!item) return E_Pointer;
        if (const HResult hr = Call("Preconditions.Item", std::to_string(index)); Failed(hr)) return hr;
        std::lock_guard lock(ScriptLock());
        const auto& list = Script().preconditions;
        // The sign is tested first, so the cast to size_t is made on a non-negative index. With
        // two preconditions, 0 and 1 are accepted while -1 and 2 give E_InvalidArg, leaving `item`
        // untouched.
        if (index < 0 || static_cast<size_t>(index) >= list.size()) return E_InvalidArg;
        *item = static_cast<IPrecondition*>(new Precondition(list[static_cast<size_t>(index)]));
        return S_Ok;
    }
};

// The status number comes from the script at each read, while the precondition collection is one
// object kept for life, so that those who listen to its events and those who raise them meet on
// the same source.
class MeasurementStatus final : public Evented<IMeasurementStatus> {
public:
    MeasurementStatus() : Evented(DIID_MeasurementStatusEvents), m_preconditions(new PreconditionCollection)
    {
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return AnswerWithEvents(iid, object, IID_MeasurementStatus);
    }
    HResult get_Value(int32_t* status) override
    {
        return Get("Status.Value", status, [](TrackerScript& s) { return s.measurementStatus; });
    }
    HResult get_Preconditions(IUnknown** collection) override
    {
        if (const HResult hr = Call("Status.Preconditions"); Failed(hr)) return hr;
        // Goes by way of ICollection so that the pointer given out is the IUnknown of that
        // interface.
        return Give(collection, static_cast<IUnknown*>(static_cast<ICollection*>(m_preconditions)));
    }
    // Lets Tracker::Source reach the event source without logging a call that no client made.
    PreconditionCollection& Preconditions() { return *m_preconditions; }

private:
    ~MeasurementStatus() override { m_preconditions->Release(); }
    PreconditionCollection* m_preconditions;
};

// Owns the status and profile objects that the tracker's events are raised on, and answers the
// stationary measurement.
class TrackerMeasurement final : public Evented<IMeasurement> {
public:
    TrackerMeasurement()
        : Evented(DIID_MeasurementEvents), m_status(new MeasurementStatus), m_profiles(NewProfileCollection())
    {
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return AnswerWithEvents(iid, object, IID_Measurement);
    }
    HResult get_Status(IUnknown** status) override
    {
        if (const HResult hr = Call("Measurement.Status"); Failed(hr)) return hr;
        return Give(status, static_cast<IUnknown*>(static_cast<IMeasurementStatus*>(m_status)));
    }
    // A started measurement leaves the scripted status, a stopped one status 0.
    HResult StartMeasurement() override { return StartOrStop("Measurement.Start", true); }
    HResult StopMeasurement() override { return StartOrStop("Measurement.Stop", false); }
    HResult MeasureStationary(IUnknown** measurement) override
    {
        // Cleared before anything can fail, so null goes with each failed call and also with the
        // success that has no scripted result.
        if (!measurement) return E_Pointer;
        *measurement = nullptr;
        if (const HResult hr = Call("Measurement.MeasureStationary"); Failed(hr)) return hr;
        std::unique_lock lock(ScriptLock());
        TrackerScript& s = Script();
        // Counted under the lock around the wait, so the script can tell how many callers are
        // held. The wait gives the lock up while it sleeps, which lets another thread clear
        // holdStationary; if that is not set, the call passes straight through.
        ++s.waitingStationary;
        StationaryReleased().wait(lock, [&] { return !s.holdStationary; });
        --s.waitingStationary;
        if (!s.hasStationary) return S_Ok;
        // Copied while locked, so the measurement is built from one consistent state after the
        // lock is released.
        const QBKScriptedMeasurement script = s.stationary;
        lock.unlock();
        return QBKScript_CreateMeasurement(&script, measurement);
    }
    HResult get_ProfileCollection(IUnknown** profiles) override
    {
        if (const HResult hr = Call("Measurement.ProfileCollection"); Failed(hr)) return hr;
        return Give(profiles, m_profiles);
    }
    // Direct access for Tracker::Source, without a logged call or an extra reference.
    MeasurementStatus& Status() { return *m_status; }
    IUnknown* Profiles() { return m_profiles; }

private:
    ~TrackerMeasurement() override
    {
        m_profiles->Release();
        m_status->Release();
    }
    HResult StartOrStop(const char* call, bool start)
    {
        // A start or stop that the script fails leaves the status as it was. The live stream looks
        // at this status too: with statusOnStart at 1 a start makes it send triggered measurements
        // while a pose is held, and a stop ends them.
        if (const HResult hr = Call(call); Failed(hr)) return hr;
        std::lock_guard lock(ScriptLock());
        Script().measurementStatus = start ? Script().statusOnStart : 0;
        return S_Ok;
    }
    // Both are owned references, made with this object and released in its destructor.
    MeasurementStatus* m_status;
    IUnknown* m_profiles;
};

class MeteoStation final : public Evented<IMeteoStation> {
public:
    MeteoStation() : Evented(DIID_MeteoStationEvents) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return AnswerWithEvents(iid, object, IID_MeteoStation);
    }
    // The slot number serves as the name in the log and as the index: slot 10 logs "Meteo.10" and
    // reads environment[1].
    HResult get_Value1(IUnknown** value) override { return Value(9, value); }
    HResult get_Value2(IUnknown** value) override { return Value(10, value); }
    HResult get_Value3(IUnknown** value) override { return Value(11, value); }

private:
    HResult Value(int slot, IUnknown** value)
    {
        double v = 0;
        // Read into a local first, so the value is logged before the null check on `value`, and
        // the value object is made after the script lock is released.
        if (const HResult hr = Get("Meteo." + std::to_string(slot), &v,
                                   [&](TrackerScript& s) { return s.environment[slot - 9]; });
            Failed(hr))
            return hr;
        if (!value) return E_Pointer;
        *value = static_cast<IValue*>(new NumberValue(IID_MeteoValue, v));
        return S_Ok;
    }
};

// Keeps the target objects it makes, so an index gives the same object each time and events raised
// on a target's collections reach earlier subscribers.
class TargetCollection final : public Evented<ITargetCollection> {
public:
    TargetCollection() : Evented(DIID_TargetCollectionEvents) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return AnswerWithEvents(iid, object, IID_TargetCollection);
    }
    HResult get_Selected(IUnknown** target) override
    {
        if (const HResult hr = Call("Targets.Selected"); Failed(hr)) return hr;
        // Lock order: the targets' lock first, then the script lock, which the helpers called
        // below take for themselves. Taking them the other way round elsewhere could deadlock.
        std::lock_guard lock(m_targetsLock);
        MakeTargets();
        // The selection is looked up by guid at each call, so a change in the script shows at
        // once. If two targets share a guid, the lower index wins.
        for (size_t index = 0; index < m_targets.size(); ++index)
            if (IsSelectedTarget(index)) return Give(target, m_targets[index]);
        // The type is spelled out because it cannot be deduced from nullptr. No selection is a
        // success with a null target.
        return Give<IUnknown>(target, nullptr);
    }
    HResult get_Preselected(IUnknown** target) override
    {
        if (const HResult hr = Call("Targets.Preselected"); Failed(hr)) return hr;
        std::lock_guard lock(m_targetsLock);
        MakeTargets();
        // The same search as in get_Selected, against the pre-selected guid.
        for (size_t index = 0; index < m_targets.size(); ++index)
            if (IsPreselectedTarget(index)) return Give(target, m_targets[index]);
        return Give<IUnknown>(target, nullptr);
    }
    // The script's targets, each made once, when first asked for.
    HResult get_Count(int32_t* count) override
    {
        if (const HResult hr = Call("Targets.Count"); Failed(hr)) return hr;
        return PutValue(count, static_cast<int32_t>(ScriptedTargetCount()));
    }
    HResult get_Item(int32_t index, IUnknown** target) override
    {
        if (const HResult hr = Call("Targets.Item", std::to_string(index)); Failed(hr)) return hr;
        std::lock_guard lock(m_targetsLock);
        // Run before the range check, so that a target added to the script since the last call is
        // already a valid index.
        MakeTargets();
        if (index < 0 || static_cast<size_t>(index) >= m_targets.size()) return E_InvalidArg;
        return Give(target, m_targets[static_cast<size_t>(index)]);
    }

private:
    ~TargetCollection() override
    {
        // Targets that a client still holds live on with the client's reference.
        for (IUnknown* target : m_targets) target->Release();
    }
    // The caller holds the targets' lock.
    void MakeTargets()
    {
        // Adds what is missing at the end and does not remake earlier objects, so positions here
        // match the script's. With two made and three scripted, just index 2 is created.
        while (m_targets.size() < ScriptedTargetCount())
            m_targets.push_back(NewScriptedTarget(m_targets.size()));
    }
    // Guards m_targets, which the calls on this collection may grow.
    std::mutex m_targetsLock;
    std::vector<IUnknown*> m_targets;
};

// A trigger answering the probe-button or the stable-probing identifier, or
// neither; a stable-probing trigger hands out its switch.
class Trigger final : public RefCounted<IStableProbingTrigger> {
public:
    explicit Trigger(uint32_t kind) : m_kind(kind) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        // The kind given at construction decides which identifier is offered. Any other kind
        // reaches the empty list at the end, which makes a trigger that answers neither of the
        // two.
        if (m_kind == QBK_TRIGGER_PROBE_BUTTON)
            return Answer(iid, object, {{IID_ProbeButtonTrigger, static_cast<IUnknown*>(this)}});
        if (m_kind == QBK_TRIGGER_STABLE_PROBING)
            return Answer(iid, object,
                          {{IID_StableProbingTrigger, static_cast<IStableProbingTrigger*>(this)}});
        return Answer(iid, object, {});
    }
    HResult get_Switch(IUnknown** on) override
    {
        if (!on) return E_Pointer;
        // A failed call returns before a switch is asked for, so there is nothing to release and
        // `on` is not written.
        if (const HResult hr = Call("StableProbing.Switch"); Failed(hr)) return hr;
        *on = NewStableProbingSwitch();
        return S_Ok;
    }

private:
    uint32_t m_kind;
};

// Takes the script's triggers once, at construction. Unlike targets and preconditions, a trigger
// scripted after the tracker connected does not appear here.
class TriggerCollection final : public Evented<ICollection> {
public:
    TriggerCollection() : Evented(DIID_TriggerCollectionEvents)
    {
        // The constructor takes the script lock itself, so a collection has to be made while the
        // caller is not holding it; Tracker makes it in its initializer list, before its own
        // locked block.
        std::lock_guard lock(ScriptLock());
        for (uint32_t kind : Script().triggers) m_triggers.push_back(new Trigger(kind));
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return AnswerWithEvents(iid, object, IID_TriggerCollection);
    }
    HResult get_Count(int32_t* count) override
    {
        if (const HResult hr = Call("Triggers.Count"); Failed(hr)) return hr;
        return PutValue(count, static_cast<int32_t>(m_triggers.size()));
    }
    HResult get_Item(int32_t index, IUnknown** item) override
    {
        if (const HResult hr = Call("Triggers.Item", std::to_string(index)); Failed(hr)) return hr;
        // The list is fixed after construction, so no lock is needed here, and an index below an
        // earlier count stays valid.
        if (index < 0 || static_cast<size_t>(index) >= m_triggers.size()) return E_InvalidArg;
        return Give(item, m_triggers[static_cast<size_t>(index)]);
    }

private:
    ~TriggerCollection() override
    {
        for (Trigger* trigger : m_triggers) trigger->Release();
    }
    std::vector<Trigger*> m_triggers;
};

class Compensation final : public RefCounted<ICompensation> {
public:
    // Reads the script without locking, so the caller must hold the script lock, as
    // CompensationHolder does. The texts are copied and later reads need no lock.
    Compensation(const TrackerScript& s)
        : m_texts{s.compensation[0], s.compensation[1], s.compensation[2]}, m_number(s.compensationNumber)
    {
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Compensation, static_cast<ICompensation*>(this)}});
    }
    // The getters follow the interface's order, not the array's: first, second and third text are
    // m_texts[0], [1] and [2].
    HResult get_SecondText(std::u16string* v) override { return PutValue(v, m_texts[1]); }
    HResult get_ThirdText(std::u16string* v) override { return PutValue(v, m_texts[2]); }
    HResult get_Number(double* v) override { return PutValue(v, m_number); }
    HResult get_FirstText(std::u16string* v) override { return PutValue(v, m_texts[0]); }

private:
    std::u16string m_texts[3];
    double m_number;
};

class CompensationHolder final : public RefCounted<ICompensationHolder> {
public:
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_CompensationHolder, static_cast<ICompensationHolder*>(this)}});
    }
    HResult get_Compensation(IUnknown** compensation) override
    {
        if (!compensation) return E_Pointer;
        if (const HResult hr = Call("Compensation.Get"); Failed(hr)) return hr;
        // Held until the Compensation has copied its values, so the presence flag and the texts
        // belong to the same state. With none present the call succeeds with a null object.
        std::lock_guard lock(ScriptLock());
        *compensation =
            Script().compensationPresent ? static_cast<ICompensation*>(new Compensation(Script())) : nullptr;
        return S_Ok;
    }
};

// Named ahead because the list below holds pointers to it, while the class's constructor and
// destructor in turn use the list.
class Tracker;
// The connected trackers, newest last, under the script lock.
std::vector<Tracker*>& Trackers()
{
    // Built on the first call, so it does not depend on the order in which globals are set up.
    static std::vector<Tracker*> trackers;
    return trackers;
}

// Days as a double, with the time of day, in UTC, as the fraction. Noon on 1970-01-02 is 129600
// seconds, or 1.5 days, after the epoch and gives 25570.5.
double OleDateNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // 25569 days from 1899-12-30 to 1970-01-01.
    return 25569.0 + std::chrono::duration<double>(now).count() / 86400.0;
}

// Root of the object tree. It makes its long-lived parts once and hands out those same objects,
// since events are raised on them, while the camera, search and relatch holder come from a maker
// function at each call. With a positive rate a thread of its own fires measurements until
// StopStream.
class Tracker final : public Evented<ITracker> {
public:
    explicit Tracker(double streamRate)
        : Evented(DIID_TrackerEvents),
          m_settings(new Settings),
          m_meteo(new MeteoStation),
          m_measurement(new TrackerMeasurement),
          m_targets(new TargetCollection),
          m_triggers(new TriggerCollection),
          m_compensation(new CompensationHolder)
    {
        {
            // Registering under the lock puts the newest tracker last, which is the one
            // QBKScript_RaiseTrackerEvent takes.
            std::lock_guard lock(ScriptLock());
            ++Script().liveTrackers;
            Trackers().push_back(this);
        }
        // Started as the last step, because the thread uses the parts, the lock and the stop flag
        // at once. A rate of zero or less starts no thread.
        if (streamRate > 0) m_stream = std::thread([this, streamRate] { Stream(streamRate); });
    }
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return AnswerWithEvents(iid, object, IID_Tracker);
    }
    HResult get_Name(std::u16string* v) override
    {
        return Get("Tracker.Name", v, [](auto& s) { return s.name; });
    }
    HResult get_ProductName(std::u16string* v) override
    {
        return Get("Tracker.ProductName", v, [](auto& s) { return s.productName; });
    }
    HResult get_Comment(std::u16string* v) override
    {
        return Get("Tracker.Comment", v, [](auto& s) { return s.comment; });
    }
    HResult get_SerialNumber(std::u16string* v) override
    {
        return Get("Tracker.SerialNumber", v, [](auto& s) { return s.serialNumber; });
    }
    HResult get_InstalledFirmware(std::u16string* v) override
    {
        return Get("Tracker.InstalledFirmware", v, [](auto& s) { return s.firmware; });
    }
    HResult get_Settings(IUnknown** v) override { return Hand("Tracker.Settings", v, m_settings); }
    HResult get_MeteoStation(IUnknown** v) override { return Hand("Tracker.MeteoStation", v, m_meteo); }
    HResult get_Measurement(IUnknown** v) override { return Hand("Tracker.Measurement", v, m_measurement); }
    HResult get_OverviewCamera(IUnknown** v) override
    {
        return HandMade("Tracker.OverviewCamera", v, NewOverviewCamera);
    }
    HResult get_ReflectorSearch(IUnknown** v) override
    {
        return HandMade("Tracker.ReflectorSearch", v, NewReflectorSearch);
    }
    HResult get_RelatchHolder(IUnknown** v) override
    {
        return HandMade("Tracker.RelatchHolder", v, NewRelatchHolder);
    }
    HResult get_TargetCollection(IUnknown** v) override
    {
        return Hand("Tracker.TargetCollection", v, m_targets);
    }
    HResult get_TriggerCollection(IUnknown** v) override
    {
        return Hand("Tracker.TriggerCollection", v, static_cast<ICollection*>(m_triggers));
    }
    HResult get_CompensationHolder(IUnknown** v) override
    {
        return Hand("Tracker.CompensationHolder", v, m_compensation);
    }
    HResult Initialize() override { return Call("Tracker.Initialize"); }
    HResult Disconnect() override
    {
        // The stream is stopped even when the script fails this call; the failure is still
        // returned. The tracker remains listed and counted as live until its last reference goes.
        const HResult hr = Call("Tracker.Disconnect");
        StopStream();
        return hr;
    }

    // The event source of the object named `name`, with a reference; null for another name.
    EventSource* Source(const std::string& name)
    {
        // Goes to the parts directly rather than through their getters, so raising an event adds
        // no calls to the log.
        EventSource* source = name == "Tracker"         ? &Events()
                              : name == "Targets"       ? &m_targets->Events()
                              : name == "Measurement"   ? &m_measurement->Events()
                              : name == "Status"        ? &m_measurement->Status().Events()
                              : name == "Preconditions" ? &m_measurement->Status().Preconditions().Events()
                              : name == "Meteo"         ? &m_meteo->Events()
                              : name == "Triggers"      ? &m_triggers->Events()
                                                        : nullptr;
        // Must come before the profile case: that source is used as it comes from
        // CustomProfileEvents, and callers release whatever they get once. It may also be null.
        if (source) source->AddRef();
        if (name == "Profile") source = CustomProfileEvents(m_measurement->Profiles());
        return source;
    }

private:
    ~Tracker() override
    {
        {
            // Leaves the list first, under the lock, so that no event can be raised on a tracker
            // that is being taken down.
            std::lock_guard lock(ScriptLock());
            --Script().liveTrackers;
            std::erase(Trackers(), this);
        }
        // Before the releases below, since the stream thread fires on the measurement and trigger
        // objects. Outside the script lock, since that thread takes it on each turn and joining
        // while holding it would hang.
        StopStream();
        m_compensation->Release();
        m_triggers->Release();
        m_targets->Release();
        m_measurement->Release();
        m_meteo->Release();
        m_settings->Release();
    }

    template <class T>
    HResult Hand(const char* call, IUnknown** out, T* object)
    {
        // Logged before Give checks `out`. Give then adds the caller's reference to a part the
        // tracker goes on owning.
        if (const HResult hr = Call(call); Failed(hr)) return hr;
        return Give(out, static_cast<IUnknown*>(object));
    }
    // A new object of `make` (which carries the caller's reference).
    static HResult HandMade(const char* call, IUnknown** out, IUnknown* (*make)())
    {
        // Tested before the log and before `make`, so no object is created that could not be
        // handed over.
        if (!out) return E_Pointer;
        *out = nullptr;
        if (const HResult hr = Call(call); Failed(hr)) return hr;
        *out = make();
        return S_Ok;
    }

    // Live positions along a circle, `rate` a second, until stopped; or the
    // scripted pose of the scanner held still, with its button and triggers.
    void Stream(double rate)
    {
        // The pause between two positions: a rate of 10 waits 0.1 seconds.
        const auto period = std::chrono::duration<double>(1.0 / rate);
        std::unique_lock lock(m_streamLock);
        // `pressed` lasts for the whole stream, so the button goes down once; `measuring`
        // remembers whether the previous turn sent a triggered measurement.
        bool pressed = false;
        bool measuring = false;
        for (uint32_t n = 0; !m_stop; ++n) {
            // Waits a full period before the first position too. The stop flag ends the wait
            // early, so stopping does not take up to a period.
            if (m_stopped.wait_for(lock, period, [this] { return m_stop; })) break;
            // Released while events are fired, because StopStream takes this lock and may be
            // called from this very thread.
            lock.unlock();
            QBKScriptedMeasurement script{};
            bool held = false;
            bool started = false;
            {
                // Pose and status are read afresh in one locked step on each turn, so script
                // changes take effect at the next position. The lock is gone before any event is
                // fired.
                std::lock_guard scriptLock(ScriptLock());
                held = Script().hasStreamedPose;
                if (held) script = Script().streamedPose;
                started = Script().measurementStatus == 1;
            }
            if (!held) {
                // A circle of radius 100 around (1000, 2000) at height 500, starting at (1100,
                // 2000, 500) for n = 0. At 0.01 radians a step, a full turn takes about 628
                // positions.
                const double angle = n * 0.01;
                script.kind = QBK_MEASUREMENT_POSITION;
                script.xyz[0] = 1000 + 100 * std::cos(angle);
                script.xyz[1] = 2000 + 100 * std::sin(angle);
                script.xyz[2] = 500;
                script.quaternion[0] = 1;
                script.ledsUsed = 1;
            }
            // Also replaces the date of a scripted pose, so a scanner held still sends
            // measurements with advancing times.
            script.date = OleDateNow();
            FireMeasurement(script);
            // Comes after the first measurement of the held pose. Dropping the pose and setting it
            // again does not press the button a second time.
            if (held && !pressed) {
                pressed = true;
                PressCaptureButton();
            }
            if (held && started) {
                // A copy, with x and y zeroed and z divided by 1000, so a pose with z at 2500 is
                // sent as (0, 0, 2.5).
                QBKScriptedMeasurement triggered = script;
                triggered.kind = QBK_MEASUREMENT_TRIGGERED;
                triggered.xyz[0] = 0;
                triggered.xyz[1] = 0;
                triggered.xyz[2] = script.xyz[2] / 1000;
                // Marks the start of a run: the first triggered measurement gets -1 and the
                // following ones 0.
                triggered.firstMeasurement = measuring ? 0 : -1;
                FireTriggered(triggered);
            }
            // Falls back to false on any turn that sent none, so a stop followed by a new start
            // gives -1 again, provided a turn passes in between.
            measuring = held && started;
            // The loop test reads m_stop and the wait needs the lock held, so it is taken back
            // before the next turn.
            lock.lock();
        }
    }
    void FireMeasurement(const QBKScriptedMeasurement& script)
    {
        // Both start as null so the releases at the end cover each way out: if the measurement
        // cannot be made the collection is not tried, and nothing is fired.
        IUnknown* measurement = nullptr;
        IUnknown* collection = nullptr;
        if (!Failed(QBKScript_CreateMeasurement(&script, &measurement)) &&
            !Failed(QBKScript_CreateMeasurementCollection(&measurement, 1, &collection))) {
            const EventArg args[] = {{EventArg::Object, static_cast<IMeasurement*>(m_measurement), 0, 0},
                                     {EventArg::Object, collection, 0, 0},
                                     {EventArg::Object, nullptr, 0, 0}};
            // Fired on the source that clients reach through the tracker's measurement object,
            // with that object first and the new collection second.
            m_measurement->Events().Fire(1, args, 3, nullptr);
        }
        if (collection) collection->Release();
        if (measurement) measurement->Release();
    }
    void FireTriggered(const QBKScriptedMeasurement& script)
    {
        IUnknown* measurement = nullptr;
        IUnknown* collection = nullptr;
        // Looked up at each call, because the profile's source can be missing; then nothing is
        // sent. It comes with a reference, released below.
        EventSource* source = Source("Profile");
        if (source && !Failed(QBKScript_CreateMeasurement(&script, &measurement)) &&
            !Failed(QBKScript_CreateTriggeredMeasurementCollection(&measurement, 1, &collection))) {
            const EventArg args[] = {{EventArg::Object, nullptr, 0, 0}, {EventArg::Object, collection, 0, 0}};
            source->Fire(1, args, 2, nullptr);
        }
        if (collection) collection->Release();
        if (measurement) measurement->Release();
        if (source) source->Release();
    }
    // Button A of the probe-button trigger goes down (and stays down).
    void PressCaptureButton()
    {
        IUnknown* trigger = nullptr;
        IUnknown* down = nullptr;
        // The trigger passed along is a new one made for this event, not an entry of the trigger
        // collection; the event itself is raised on that collection's source.
        if (!Failed(QBKScript_CreateTrigger(QBK_TRIGGER_PROBE_BUTTON, &trigger)) &&
            !Failed(QBKScript_CreateButtonEvent(0, 2, &down))) {
            const EventArg args[] = {{EventArg::Object, trigger, 0, 0}, {EventArg::Object, down, 0, 0}};
            m_triggers->Events().Fire(1, args, 2, nullptr);
        }
        // Drops this method's own references, whether or not the event was fired.
        if (down) down->Release();
        if (trigger) trigger->Release();
    }
    void StopStream()
    {
        {
            // Set under the lock so the change cannot fall between the thread's test of the flag
            // and its going to sleep, where the wake-up would be missed.
            std::lock_guard lock(m_streamLock);
            m_stop = true;
        }
        m_stopped.notify_all();
        // True when no stream was started or an earlier call has ended it, so Disconnect followed
        // by the destructor does the work once.
        if (!m_stream.joinable()) return;
        // A call can arrive on the stream thread itself, from an event it fires. A thread cannot
        // join itself, and destroying a std::thread that is still joinable ends the program, so it
        // is detached and leaves its loop at the next test of the flag.
        if (m_stream.get_id() == std::this_thread::get_id())
            m_stream.detach();
        else
            m_stream.join();
    }

    // The six parts are owned references, made in the constructor and released in reverse order by
    // the destructor.
    Settings* m_settings;
    MeteoStation* m_meteo;
    TrackerMeasurement* m_measurement;
    TargetCollection* m_targets;
    TriggerCollection* m_triggers;
    CompensationHolder* m_compensation;
    // Guards m_stop and serves the stream's timed wait; the script has its own lock.
    std::mutex m_streamLock;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_stream;
};

// The entry point for clients: each successful Connect makes a new Tracker, so several can be live
// at once.
class Connection final : public RefCounted<IConnection> {
public:
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_Connection, static_cast<IConnection*>(this)}});
    }
    HResult Connect(const std::u16string& address, IUnknown** tracker) override
    {
        if (!tracker) return E_Pointer;
        *tracker = nullptr;
        // The address is passed to Call as text and plays no part in making the tracker.
        const std::string narrow(address.begin(), address.end());
        if (const HResult hr = Call("Connection.Connect", narrow); Failed(hr)) return hr;
        double rate = 0;
        {
            // Held just for this read, because the Tracker constructor takes the script lock
            // itself. The rate is fixed at this point; later changes to it affect new connections
            // alone.
            std::lock_guard lock(ScriptLock());
            rate = Script().streamRate;
        }
        *tracker = static_cast<ITracker*>(new Tracker(rate));
        return S_Ok;
    }
};

}  // namespace
}  // namespace qbk::standin

using namespace qbk::standin;

extern "C" qbk::HResult QBKCreateConnection(qbk::IUnknown** connection)
{
    if (!connection) return qbk::E_Pointer;
    *connection = nullptr;
    // Logged before the object is made, so a script can fail this very first step and the caller
    // is left with null.
    if (const qbk::HResult hr = Call("Connection.Create"); qbk::Failed(hr)) return hr;
    *connection = new (std::nothrow) Connection;
    return *connection ? qbk::S_Ok : qbk::E_Fail;
}

extern "C" qbk::HResult QBKScript_RaiseTrackerEvent(const char* object, int32_t dispId,
                                                    const qbk::EventArg* args, uint32_t count,
                                                    uint32_t* delivered)
{
    if (!object) return qbk::E_Pointer;
    Tracker* tracker = nullptr;
    {
        std::lock_guard lock(ScriptLock());
        // With no live tracker there is nothing to raise the event on, and the result is the same
        // as for a null name.
        if (Trackers().empty()) return qbk::E_Pointer;
        tracker = Trackers().back();
        // Taken while still locked: once the lock is gone, this reference is what keeps the
        // tracker alive for the lookup.
        tracker->AddRef();
    }
    // Without the script lock: finding the custom trigger profile reads the script.
    EventSource* source = tracker->Source(object);
    // The source has a reference of its own, so the tracker can go before firing. If this was its
    // last reference the destructor runs here and takes the script lock, which is another reason
    // not to hold it.
    tracker->Release();
    // Either the name is unknown or it is "Profile" and there is no such source at the moment.
    if (!source) return qbk::E_InvalidArg;
    const qbk::HResult hr = source->FireOnLibraryThread(dispId, args, count, delivered);
    source->Release();
    return hr;
}

// Any kind is accepted. The trigger belongs to the caller and joins no tracker's collection.
extern "C" qbk::HResult QBKScript_CreateTrigger(uint32_t kind, qbk::IUnknown** trigger)
{
    if (!trigger) return qbk::E_Pointer;
    *trigger = new (std::nothrow) Trigger(kind);
    return *trigger ? qbk::S_Ok : qbk::E_Fail;
}
