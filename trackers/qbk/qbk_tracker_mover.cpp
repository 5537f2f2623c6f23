// cVentrelTrackerMoverQBK: construction, connection, the tracker's settings, the
// sinks, the close-down and the tracker's disconnection.
#include "trackers/qbk/qbk_tracker_mover.h"

#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "movers/kinetra_kinematics.h"
#include "platform/text.h"
#include "trackers/mx_tracker_errors.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/event_sinks.h"
#include "trackers/qbk/qbk_mover_widget_source.h"

namespace {

constexpr std::size_t kQBKBannerWidth = 76;
// The limit of the status text, counted in UTF-16 units and not in bytes of the UTF-8 source.
constexpr std::size_t kQBKStatusChars = 100;
constexpr uint32_t kQBKSoundConnected = 6;

// Indexed by eQBKSink, so the order here must follow that enum: a name moved out of place would
// label another sink.
constexpr const char* kQBKSinkNames[QBK_SINK_COUNT] = {"COMQBK_Tracker",
                                                       "COMQBK_TargetCollection",
                                                       "COMQBK_MeasurementSettings",
                                                       "COMQBK_MeasurementPreconditionCollection",
                                                       "COMQBK_MeasurementStatus",
                                                       "COMQBK_MeteoStation",
                                                       "COMQBK_TipCollection",
                                                       "COMQBK_ProbeFaceCollection",
                                                       "COMQBK_CustomTriggerProfile",
                                                       "COMQBK_TriggerCollection"};

// A reference of its own to `object`.
cComPtr<qbk::IUnknown> Counted(qbk::IUnknown* object)
{
    // A null object is passed through uncounted and gives an empty pointer.
    if (object) object->AddRef();
    return cComPtr<qbk::IUnknown>(object);
}

// Three lines of equal width. The word with its two spaces takes 14 characters, so each side gets
// (76 - 14) / 2 = 31 stars, and 31 + 14 + 31 is 76 again.
std::string QBKDisconnectedBanner()
{
    const std::string full(kQBKBannerWidth, '*');
    const std::string side((kQBKBannerWidth - 14) / 2, '*');
    return full + "\r\n" + side + " DISCONNECTED " + side + "\r\n" + full + "\r\n";
}

}  // namespace

// The state's callback captures `this` and looks the widget up at each call, so a mover without a
// widget drops the update codes. m_Options is declared before m_State and is therefore filled
// before the callback can exist.
cVentrelTrackerMoverQBK::cVentrelTrackerMoverQBK(const sMoverContext& context,
                                                 sQBKTrackerMoverOptions options)
    : CPCMM(context),
      m_Options(std::move(options)),
      m_State([this](uint32_t code) {
          if (m_Options.widget) m_Options.widget->PostUpdate(code);
      }),
      m_Targets(context.clock),
      m_pWidgetSource(std::make_unique<cQBKMoverWidgetSource>(*this))
{
    m_eMoverType = MOVER_TRACKER_QBK;
}

cVentrelTrackerMoverQBK::~cVentrelTrackerMoverQBK()
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::~cVentrelTrackerMoverQBK";
    // The widget goes first, since it reaches the tracker through this mover, whose members are
    // released below.
    if (m_Options.widget) m_Options.widget->Close();
    bool done = false;
    KELT_GUARDED(kMethod, done, [&] {
        if (m_context.dwLoggingLevel > 9) LogTrace("%s ...", kMethod);
        Kinetra_Free();
        {
            std::lock_guard lock(m_csTracker);
            m_pTracker.Reset();
        }
        // The library objects are let go here, while m_Library is still loaded. Members are
        // destroyed in reverse order of declaration, so a new member that holds a library object
        // must be declared after m_Library.
        m_StableProbingTrigger.Reset();
        m_ProbeButtonTrigger.Reset();
        for (auto it = m_Sinks.rbegin(); it != m_Sinks.rend(); ++it) it->Free();
    });
}

// The pointer is copied under the lock and used outside it. A caller's call into the library can
// thus take its time without blocking others, and its reference keeps the object alive if
// ReleaseTracker empties the member meanwhile. The result must be tested where no connection is
// certain.
cComPtr<qbk::ITracker> cVentrelTrackerMoverQBK::Tracker()
{
    std::lock_guard lock(m_csTracker);
    return m_pTracker;
}

void cVentrelTrackerMoverQBK::StoreError(const cGuardSite& site, const std::string& text)
{
    std::string stored;
    // An error that repeats with the same text is logged once. It is logged again only after
    // another text, or the clearing at the end of a good preparation, has replaced it.
    if (text.empty() || GetLastErrorText(stored) == text) return;
    SetLastErrorText(text);
    LogCaughtError(site, text.c_str());
}

void cVentrelTrackerMoverQBK::WriteStatusText(const std::string& text)
{
    sArmInfo& info = m_pLive->ArmInfo;
    // The whole field is zeroed first, so a short text leaves no tail of a longer one before it.
    std::fill(std::begin(info.wszStatusText), std::end(info.wszStatusText), u'\0');
    platform::WriteUtf16Field(platform::CutToUtf16Units(text, kQBKStatusChars),
                              std::as_writable_bytes(std::span(info.wszStatusText)));
}

void cVentrelTrackerMoverQBK::FinishStatus(bool ok)
{
    // A good cycle leaves the status code and text as they are; only a failure overwrites them,
    // with the last error text. PreparePCMM calls this with the record lock held, because it
    // writes the live record.
    if (ok) return;
    std::string text;
    m_pLive->ArmInfo.dwDataStatus = 0;
    WriteStatusText(GetLastErrorText(text));
}

// Runs the steps in a fixed order: library, connection, settings, sinks, first state, triggers,
// widget, model. A step that raises ends the sequence, and the error becomes the returned code and
// the status text. What was connected by then stays until the next Connect or CloseDownArm
// releases it.
ResultCode cVentrelTrackerMoverQBK::PreparePCMM(CKeltSettings& settings)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::PreparePCMM";
    if (m_context.dwLoggingLevel > 9) LogTrace("%s ...", kMethod);
    CPCMM::PreparePCMM(settings);
    // Starts as an error, so that only a sequence that reaches its end gives 0.
    ResultCode result = ORX_ERROR_UNKNOWN;
    const ResultCode final = KELT_STORING_ERROR(kMethod, result, [&]() -> ResultCode {
        // The inner try turns a failed library call into an ordinary raised error, with the
        // library's own description when it left one and the HRESULT in hex. The guard around it
        // then handles both kinds alike.
        try {
            std::string error;
            if (!m_Library.Open(m_Options.libraryPath, error))
                RaiseError("%s -> %s", kLibraryFileName, error);
            LogInfo("%s v%s ...", kLibraryFileName, m_Library.FileVersion());
            Connect(settings.Copy(&CKeltSettings::m_LaserTracker).sIPAddress);
            SetInitialSettings();
            // The sinks are made and connected before the first read of the state, so that a
            // change during the reading can still arrive as an event.
            InitSinks();
            AdviseSinks();
            ReadTrackerState();
            DiscoverTriggers();
            if (m_Options.widget && m_Options.widget->Init(*m_pWidgetSource) != 0)
                RaiseError("Cannot create widget thread");
            // The kinematic model object; the tracker's specs load into it later.
            {
                // The model lock covers the replacement of the pointer, since the specs and the
                // model are used under it elsewhere.
                std::lock_guard modelLock(m_csKinetra);
                m_pKinetra = std::make_unique<cKinetraKinematics>(
                    std::make_unique<kinematics::cKinetra>(m_context.clock));
            }
            SpeakerSound(kQBKSoundConnected, 0);
            m_State.TrackerInfo().Log("TrackerInfo");
            LogInfo("%s OK", kMethod);
            return 0;
        } catch (const sQBKComError& e) {
            std::u16string description;
            const std::string text =
                m_Library.TakeErrorInfo(description) ? platform::Utf16ToUtf8(description) : "No description";
            RaiseError("%s (0x%lx)", text, static_cast<uint32_t>(e.hr));
        }
    });
    // Taken only now: the steps above wait for the tracker, and such calls are made without the
    // record lock. The outcome is written to the live record first and then copied to the
    // snapshot, after a failure too.
    std::lock_guard lock(m_csRecord);
    if (final == 0) {
        m_bCommunicationOK = true;
        SetLastErrorText({});
    }
    FinishStatus(final == 0);
    CopyLiveToSnapshot();
    return final;
}

void cVentrelTrackerMoverQBK::Connect(const std::string& address)
{
    // A retried preparation starts from a released tracker: the old one is
    // disconnected and its sinks freed first.
    ReleaseTracker();
    // Error information that an earlier call left on this thread is not this connection's.
    std::u16string description;
    // The text is read and thrown away; otherwise the check after the connection would take old
    // information for a failure of this one.
    m_Library.TakeErrorInfo(description);
    qbk::HResult hr = qbk::S_Ok;
    cComPtr<qbk::IConnection> connection = m_Library.CreateConnection(hr);
    if (!connection) throw sQBKComError{qbk::E_Pointer, "Connection"};
    cComPtr<qbk::ITracker> tracker = GetInterface<qbk::ITracker>(
        [&](qbk::IUnknown** out) { return connection->Connect(platform::Utf8ToUtf16(address), out); },
        qbk::IID_Tracker, "Connect");
    {
        // Stored before the check for error information below. If that check raises, the member
        // still holds the tracker, and the next ReleaseTracker can disconnect it.
        std::lock_guard lock(m_csTracker);
        m_pTracker = tracker;
    }
    // A connection can return a tracker and still leave error information. That counts as a
    // failure here, even though the call itself passed.
    if (m_Library.TakeErrorInfo(description)) {
        const std::string text = platform::Utf16ToUtf8(description);
        // Shown without waiting and with no lock held; without a desktop only logged.
        ui::cErrorBox(m_context.pMessageBox).ShowRaised(text);
        LogError("%s", text);
        RaiseError("Connect failed");
    }
    if (m_context.dwLoggingLevel > 9)
        LogTrace("m_pTracker = 0x%lx", reinterpret_cast<uintptr_t>(tracker.Get()));
}

// Runs before AdviseSinks, so no sink is connected yet and these writes do not come back as
// events. The two helpers fetch the settings and units objects anew for each write and keep none
// between writes.
void cVentrelTrackerMoverQBK::SetInitialSettings()
{
    const auto settings = [&] {
        cComPtr<qbk::ITracker> tracker = Tracker();
        return GetInterface<qbk::ISettings>([&](qbk::IUnknown** o) { return tracker->get_Settings(o); },
                                            qbk::IID_Settings, "Settings");
    };
    const auto units = [&] {
        auto s = settings();
        return GetInterface<qbk::IUnits>([&](qbk::IUnknown** o) { return s->get_Units(o); }, qbk::IID_Units,
                                         "Units");
    };
    CheckCall(settings()->put_Setting9(1), "Settings.9");
    CheckCall(settings()->put_Setting11(2), "Settings.11");
    CheckCall(units()->put_Unit12(0), "Units.12");
    CheckCall(units()->put_Unit16(0), "Units.16");
    CheckCall(units()->put_Unit14(1), "Units.14");
    CheckCall(units()->put_Unit20(0), "Units.20");
    CheckCall(units()->put_Unit10(0), "Units.10");
    CheckCall(units()->put_Unit8(0), "Units.8");
    CheckCall(units()->put_Unit18(0), "Units.18");
}

// Each sink gets the mover as its event owner and a name from the table. All ten are made, but
// AdviseSinks connects seven; the tip, face and custom trigger profile sinks stay unconnected at
// this stage.
void cVentrelTrackerMoverQBK::InitSinks()
{
    // One enum value picks both the holder and the name, which keeps the two in step.
    const auto name = [](eQBKSink sink) { return kQBKSinkNames[sink]; };
    m_Sinks[QBK_SINK_TRACKER].Init<cQBKEventSink_Tracker>(*this, name(QBK_SINK_TRACKER));
    m_Sinks[QBK_SINK_TARGET_COLLECTION].Init<cQBKEventSink_TargetCollection>(
        *this, name(QBK_SINK_TARGET_COLLECTION));
    m_Sinks[QBK_SINK_MEASUREMENT_SETTINGS].Init<cQBKEventSink_MeasurementSettings>(
        *this, name(QBK_SINK_MEASUREMENT_SETTINGS));
    m_Sinks[QBK_SINK_PRECONDITION_COLLECTION].Init<cQBKEventSink_MeasurementPreconditionCollection>(
        *this, name(QBK_SINK_PRECONDITION_COLLECTION));
    m_Sinks[QBK_SINK_MEASUREMENT_STATUS].Init<cQBKEventSink_MeasurementStatus>(
        *this, name(QBK_SINK_MEASUREMENT_STATUS));
    m_Sinks[QBK_SINK_METEO_STATION].Init<cQBKEventSink_MeteoStation>(*this, name(QBK_SINK_METEO_STATION));
    m_Sinks[QBK_SINK_TRIGGER_COLLECTION].Init<cQBKEventSink_TriggerCollection>(
        *this, name(QBK_SINK_TRIGGER_COLLECTION));
    m_Sinks[QBK_SINK_TIP_COLLECTION].Init<cQBKEventSink_TipCollection>(*this, name(QBK_SINK_TIP_COLLECTION));
    m_Sinks[QBK_SINK_PROBE_FACE_COLLECTION].Init<cQBKEventSink_ProbeFaceCollection>(
        *this, name(QBK_SINK_PROBE_FACE_COLLECTION));
    m_Sinks[QBK_SINK_CUSTOM_TRIGGER_PROFILE].Init<cQBKEventSink_CustomTriggerProfile>(
        *this, name(QBK_SINK_CUSTOM_TRIGGER_PROFILE));
}

void cVentrelTrackerMoverQBK::AdviseSinks()
{
    cComPtr<qbk::ITracker> tracker = Tracker();
    // Fetches a child object as plain IUnknown, which is what a sink holder's Advise is given.
    const auto child = [&](auto get, const char* what) {
        cComPtr<qbk::IUnknown> object;
        CheckCall(get(object.Put()), what);
        return object;
    };
    // Measurement and status are fetched once and kept, because each serves twice: as an event
    // source of its own and as the way to the next object, from measurement to status and from
    // status to preconditions.
    const auto measurement =
        child([&](qbk::IUnknown** o) { return tracker->get_Measurement(o); }, "Measurement");
    const auto measurementIf =
        AsInterface<qbk::IMeasurement>(measurement.Get(), qbk::IID_Measurement, "Measurement");
    const auto status = child([&](qbk::IUnknown** o) { return measurementIf->get_Status(o); }, "Status");
    const auto statusIf =
        AsInterface<qbk::IMeasurementStatus>(status.Get(), qbk::IID_MeasurementStatus, "Status");
    // Pairs each sink with its source and event interface. The whole table is built before the
    // first Advise, so all sources have been fetched by then, and it holds a reference to each
    // until the method ends.
    const struct {
        eQBKSink sink;
        cComPtr<qbk::IUnknown> source;
        qbk::Guid events;
    } advised[] = {
        {QBK_SINK_TRACKER, Counted(tracker.Get()), qbk::DIID_TrackerEvents},
        {QBK_SINK_TARGET_COLLECTION,
         child([&](qbk::IUnknown** o) { return tracker->get_TargetCollection(o); }, "TargetCollection"),
         qbk::DIID_TargetCollectionEvents},
        {QBK_SINK_MEASUREMENT_SETTINGS, measurement, qbk::DIID_MeasurementEvents},
        {QBK_SINK_PRECONDITION_COLLECTION,
         child([&](qbk::IUnknown** o) { return statusIf->get_Preconditions(o); }, "Preconditions"),
         qbk::DIID_PreconditionCollectionEvents},
        {QBK_SINK_MEASUREMENT_STATUS, status, qbk::DIID_MeasurementStatusEvents},
        {QBK_SINK_METEO_STATION,
         child([&](qbk::IUnknown** o) { return tracker->get_MeteoStation(o); }, "Meteo"),
         qbk::DIID_MeteoStationEvents},
        {QBK_SINK_TRIGGER_COLLECTION,
         child([&](qbk::IUnknown** o) { return tracker->get_TriggerCollection(o); }, "TriggerCollection"),
         qbk::DIID_TriggerCollectionEvents},
    };
    // A failed advise leaves that sink silent; the preparation goes on.
    for (const auto& a : advised) m_Sinks[a.sink].Advise(a.source.Get(), a.events);
}

// Gives the mover its starting state by passing the current values to Update methods, mostly the
// same ones the sinks call later. First values and later changes thus take the same path.
void cVentrelTrackerMoverQBK::ReadTrackerState()
{
    cComPtr<qbk::ITracker> tracker = Tracker();
    // The targets and the selected one.
    const auto targets = GetInterface<qbk::ITargetCollection>(
        [&](qbk::IUnknown** o) { return tracker->get_TargetCollection(o); }, qbk::IID_TargetCollection,
        "TargetCollection");
    UpdateTargetCollection(targets.Get());
    // May stay empty when nothing is selected; UpdateSelectedTarget does not look at its argument.
    cComPtr<qbk::IUnknown> selected;
    CheckCall(targets->get_Selected(selected.Put()), "Targets.Selected");
    UpdateSelectedTarget(selected.Get());
    const auto measurement = GetInterface<qbk::IMeasurement>(
        [&](qbk::IUnknown** o) { return tracker->get_Measurement(o); }, qbk::IID_Measurement, "Measurement");
    const auto status = GetInterface<qbk::IMeasurementStatus>(
        [&](qbk::IUnknown** o) { return measurement->get_Status(o); }, qbk::IID_MeasurementStatus, "Status");
    int32_t value = 0;
    CheckCall(status->get_Value(&value), "Status.Value");
    UpdateMeasurementStatus(value);
    cComPtr<qbk::IUnknown> preconditions;
    CheckCall(status->get_Preconditions(preconditions.Put()), "Preconditions");
    UpdateMeasurementPreconditions(preconditions.Get());
    // The extra reference pays for that release, so the local pointer keeps its own for the reads
    // below.
    tracker->AddRef();  // UpdateTrackerInfo releases the reference it is given
    UpdateTrackerInfo(tracker.Get());
    const auto holder = GetInterface<qbk::ICompensationHolder>(
        [&](qbk::IUnknown** o) { return tracker->get_CompensationHolder(o); }, qbk::IID_CompensationHolder,
        "CompensationHolder");
    cComPtr<qbk::IUnknown> compensation;
    CheckCall(holder->get_Compensation(compensation.Put()), "Compensation");
    UpdateTrackerCompensation(compensation.Get());
    const auto meteo = GetInterface<qbk::IMeteoStation>(
        [&](qbk::IUnknown** o) { return tracker->get_MeteoStation(o); }, qbk::IID_MeteoStation, "Meteo");
    // Each meteo value is an object of its own: it is fetched, asked for its value interface, and
    // read as a double.
    const auto read = [](auto get) {
        double v = 0;
        CheckCall(GetInterface<qbk::IValue>(get, qbk::IID_MeteoValue, "Meteo")->get_Value(&v), "Meteo");
        return v;
    };
    const double value1 = read([&](qbk::IUnknown** o) { return meteo->get_Value1(o); });
    const double value2 = read([&](qbk::IUnknown** o) { return meteo->get_Value2(o); });
    const double value3 = read([&](qbk::IUnknown** o) { return meteo->get_Value3(o); });
    // The three values are read first and handed over together, so a failed read does not leave a
    // half-new environment.
    UpdateEnvironmentalValues(sQBKEnvironment(value1, value2, value3));
}

// Searches the tracker's triggers for the two kinds the mover needs and keeps a reference to each.
// If several items offer the same kind, the last one is held; if none does, the member stays as it
// was, which is empty after ReleaseTracker.
void cVentrelTrackerMoverQBK::DiscoverTriggers()
{
    cComPtr<qbk::ITracker> tracker = Tracker();
    const auto triggers =
        GetInterface<qbk::ICollection>([&](qbk::IUnknown** o) { return tracker->get_TriggerCollection(o); },
                                       qbk::IID_TriggerCollection, "TriggerCollection");
    int32_t count = 0;
    CheckCall(triggers->get_Count(&count), "Triggers.Count");
    // The object's identity: its IUnknown.
    const auto identity = [](qbk::IUnknown* object) {
        // COM gives the same IUnknown pointer for one object whichever interface is asked, so two
        // references can be compared this way. The result is only for comparing: its reference is
        // released on return. Null gives null.
        cComPtr<qbk::IUnknown> unknown;
        if (object) object->QueryInterface(qbk::IID_IUnknown, reinterpret_cast<void**>(unknown.Put()));
        return unknown.Get();
    };
    const auto adopt = [&](qbk::IUnknown* item, const qbk::Guid& iid, cComPtr<qbk::IUnknown>& held) {
        cComPtr<qbk::IUnknown> answered;
        const qbk::HResult hr = item->QueryInterface(iid, reinterpret_cast<void**>(answered.Put()));
        // The item is simply not of this kind. Other failures are real errors and go to CheckCall.
        if (hr == qbk::E_NoInterface) return;
        CheckCall(hr, "Trigger");
        // With nothing held, the identity of `held` is null and differs from the item's, so the
        // item is taken. If the same object is found again, the held reference stays.
        if (identity(answered.Get()) != identity(held.Get())) held = answered;
    };
    for (int32_t index = 0; index < count; ++index) {
        cComPtr<qbk::IUnknown> item;
        CheckCall(triggers->get_Item(index, item.Put()), "Triggers.Item");
        if (!item) continue;
        // Both kinds are tried on each item, so one object that offers both interfaces fills both
        // members.
        adopt(item.Get(), qbk::IID_ProbeButtonTrigger, m_ProbeButtonTrigger);
        adopt(item.Get(), qbk::IID_StableProbingTrigger, m_StableProbingTrigger);
    }
}

// Safe to call again: the first call takes the pointer out of the member, so a second finds it
// empty and returns. From that moment Tracker() gives new callers an empty pointer, while the
// local one carries the disconnection through.
void cVentrelTrackerMoverQBK::ReleaseTracker()
{
    cComPtr<qbk::ITracker> tracker;
    {
        std::lock_guard lock(m_csTracker);
        tracker = std::move(m_pTracker);
    }
    if (!tracker) return;
    const bool trace = m_context.dwLoggingLevel > 9;
    if (trace) LogTrace("Unadvise...");
    // All sinks are unadvised before the first is freed, and both happen before the disconnection,
    // while the event sources are still there to be told.
    for (cQBKEventSinkHolder& holder : m_Sinks) holder.Unadvise();
    if (trace) LogTrace("COMQBK_Tracker.Free...");
    for (cQBKEventSinkHolder& holder : m_Sinks) holder.Free();
    // The trigger objects belong to the tracker and are let go before it disconnects.
    m_ProbeButtonTrigger.Reset();
    m_StableProbingTrigger.Reset();
    if (trace) LogTrace("m_pTracker->Disconnect...");
    // A tracker that refuses is released all the same.
    if (const qbk::HResult hr = tracker->Disconnect(); qbk::Failed(hr))
        LogError("%s(%d) - m_pTracker->Disconnect -> 0x%lx", "cVentrelTrackerMoverQBK::ReleaseTracker",
                 __LINE__, static_cast<uint32_t>(hr));
}

// Closes from the outside in: base, widget, scanning, tracker, then the model. The widget must
// stop before ReleaseTracker, as it uses the tracker through the mover. The result is true even
// when a step failed, since errors are handled inside the guard.
bool cVentrelTrackerMoverQBK::CloseDownArm()
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::CloseDownArm";
    // Read and cleared in one step, so the banner below is logged only if data had come, and a
    // second close does not repeat it.
    const bool wasReceiving = m_bDataReceived.exchange(false);
    if (m_context.dwLoggingLevel > 9) LogTrace("%s ...", kMethod);
    bool done = false;
    KELT_GUARDED(kMethod, done, [&] {
        CPCMM::CloseDownArm();
        // No lock is held here: the widget may be running a command on the mover.
        if (m_Options.widget && m_Options.widget->Close() != 0) RaiseError("Cannot close widget thread");
        // A failure is only logged, so that the tracker is still released.
        if (const ResultCode code = Scanning_Free(); code != 0)
            LogError("Scanning_Free -> 0x%lx (%s)", code, ::GetErrorText(code));
        ReleaseTracker();
    });
    // Outside the guard, so the model is freed and the flag cleared even if a step above raised.
    Kinetra_Free();
    m_bCommunicationOK = false;
    if (wasReceiving) LogInfo("%s", QBKDisconnectedBanner());
    return true;
}

// Called on a library thread, so it only records the event and leaves the connection alone. The
// text is stored before the flag, so a thread that sees the flag set finds the text already there.
ResultCode cVentrelTrackerMoverQBK::Disconnected(const std::string& text)
{
    SetLastErrorText(text);
    m_lDisconnected.exchange(1);
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::ApplySettingsChanges()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    // The base class reports failure by its return code. It is turned into a raised error so that
    // it passes through the error box's policy like other errors.
    return KELT_GUARDED("cVentrelTrackerMoverQBK::ApplySettingsChanges", result, errorBox.Policy(),
                        [&]() -> ResultCode {
                            if (CPCMM::ApplySettingsChanges() != 0) RaiseError("");
                            return 0;
                        });
}
