#pragma once
// CTavero: the mover of the older arm generation (mover types 4 USB and 5 Wi-Fi).
// It reaches the arm through the arm object CVelcx and the armspecs library (the
// Zyde functions), fills the machine-state record each cycle and serves the
// speaker, the axis-reset status, the status texts and the arm set-up.
//
// Success convention as CPCMM's: PreparePCMM returns 0 once connected, a failure
// code else, with the reason as the last error text (logged once while it
// repeats). Threads: the main thread runs PreparePCMM, GetData and CloseDownArm;
// requests and widgets call the others. Locks, always in this order: the arm lock
// (every call into the arm object and the armspecs library), the record lock, the
// data lock, the model lock. No window is opened or waited for under any of them.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/operator/armspecs_dialogs.h"
#include "foundation/operator/tavero_dialogs.h"
#include "legacyarms/tavero_direction.h"
#include "legacyarms/tavero_model_number.h"
#include "legacyarms/tavero_probe_descriptor.h"
#include "legacyarms/tavero_probe_entries.h"
#include "legacyarms/tavero_probe_records.h"
#include "movers/pcmm.h"
#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/velcx/velcx.h"
#include "vendorlibs/zyde/zyde.h"

struct sTaveroOptions {
    // Makes the arm object; empty: the process's arm (CVelcx's default).
    std::function<std::unique_ptr<CVelcx>()> makeArm;
    // The reset and set-up windows; none without a desktop.
    ui::ITaveroDialogs* pDialogs = nullptr;
    // The armspecs save box and folder question; none without a desktop.
    ui::IArmspecsDialogs* pArmspecsDialogs = nullptr;
};

class CTavero : public CPCMM {
public:
    explicit CTavero(const sMoverContext& context, sTaveroOptions options = {});
    ~CTavero() override;

    // Connection (tavero_prepare.cpp).
    ResultCode PreparePCMM(CKeltSettings& settings) override;
    bool CloseDownArm() override;
    ResultCode ApplySettingsChanges() override;

    // Data (tavero_data.cpp).
    bool GetData(sMachineState* state) override;
    void UpdateRemoteMousePosition() override;

    // Peripherals and texts (tavero_peripherals.cpp).
    // True with the reset state of the eight axes; a failed read closes the link.
    ResultCode GetAxesResetStatus(std::array<uint32_t, 8>& states) override;
    // Plays a tone and waits half its length (five times as long on the slow arm
    // type); 0, or 0x25145E14 once the arm object is gone.
    ResultCode SpeakerCustomSound(uint32_t frequency, uint32_t duration, uint32_t volume,
                                  uint32_t flags) override;
    // 0 when sound `id` (1-7) was played; 0x25145E2C for another id.
    ResultCode SpeakerSound(uint32_t id, uint32_t ignored) override;
    ResultCode GetStatusText(bool& show, std::string& text, uint32_t& iconCode) override;
    ResultCode GetPowerStatusText(std::string& text) override;
    // Opens the set-up window and returns at once; the answer is applied by the
    // thread that waits for it.
    bool DisplaySetup() override;
    ResultCode Kinetra_Init() override;

    // Probe files in the keyword format (tavero_probe_file_readers.cpp,
    // tavero_probe_file_writers.cpp). Readers return false when the file cannot
    // be opened or read; writers return false when the file cannot be created.
    static bool ReadProbeHeader(const std::string& path, sTaveroProbeHeader& header);
    // `result` is -1 and `lastCalLine` empty unless the file holds them.
    static bool ReadProbeResult(const std::string& path, sTaveroProbeHeader& header, double& result,
                                std::string& lastCalLine);
    // Values missing from the file keep the caller's values.
    static bool ReadContactProbeValues(const std::string& path, sContactProbeValues& values);
    static bool ReadNonContactProbeValues(const std::string& path, sNonContactProbeValues& values);
    // True when `text` holds both "PCOD" and "PLTH" as written.
    static bool IsKeywordProbeText(std::string_view text);
    static bool WriteContactProbeFile(const std::string& path, const std::string& comment, double result,
                                      const sTaveroProbeHeader& header, const sContactProbeValues& values);
    static bool WriteNonContactProbeFile(const std::string& path, const std::string& comment, double result,
                                         const sTaveroProbeHeader& header,
                                         const sNonContactProbeValues& values);
    // The probe file text of a probe's one-wire memory (tavero_probe_memory.cpp);
    // false for a wrong format byte, a data length above 480 or a CRC mismatch.
    static bool ProbeRecordToProbeFile(const TaveroProbeMemory& image, std::string& text);

    // --- Probe lists, probe files and specs ---------------------------------
    // List entries of a probe file (tavero_probe_entry_readers.cpp): false when
    // the file cannot be opened or read or its probe code is 0; an empty name
    // raises "Probe file is corrupt: %s". The narrow reader also keeps the file's
    // calibration result and name as the last ones read.
    static bool ReadProbeEntryW(const std::string& path, sTaveroProbeEntryW& entry);
    bool ReadProbeEntryA(const std::string& path, sTaveroProbeEntryA& entry);
    // Probe files from a probe component of new specs, dated today; the contact
    // file takes its diameter from the current probe.
    bool WriteContactProbeFileFromSpecs(const sContactProbeValues& values,
                                        const kinematics::SpecsComponent& properties, int32_t probeType,
                                        int32_t pcod, int32_t ploc, const std::string& path);
    bool WriteNonContactProbeFileFromSpecs(const sNonContactProbeValues& values,
                                           const kinematics::SpecsComponent& properties, int32_t pcod,
                                           int32_t ploc, const std::string& path);
    // Probe files in the tab format (tavero_tab_files.cpp). The readers take the
    // value after the last `separator` of a line; keys are matched as written.
    static bool WriteContactProbeTabFile(const std::string& path, const sTaveroProbeHeader& header,
                                         const sContactProbeValues& values);
    static bool WriteNonContactProbeTabFile(const std::string& path, const sTaveroProbeHeader& header,
                                            const sNonContactProbeValues& values);
    static bool ReadContactProbeTabValues(const std::string& path, char separator, int32_t& pcod,
                                          int32_t& ploc, sContactProbeValues& values);
    static bool ReadNonContactProbeTabValues(const std::string& path, char separator, int32_t& pcod,
                                             int32_t& ploc, sNonContactProbeValues& values);
    // Writes a keyword probe file as a private temporary tab file (the caller
    // deletes it) and sets `tabPath` to it.
    static bool ConvertProbeFileToTabFile(const std::string& path, std::string& tabPath);
    // Any probe text the kinematic model accepts, written as a keyword probe file;
    // 0, or the failing model code (logged).
    ResultCode TranslateKeltProbeFileToWinKelt(const std::string& source, const std::string& destination);
    // The model's dump of probe component `probeId` into `path`; raises on failure.
    ResultCode DumpProbeComponentToFile(uint64_t probeId, const std::string& path);
    // The model and specs (tavero_specs.cpp, tavero_new_specs.cpp).
    ResultCode BuildSpecsBlob();
    void Kinetra_Free() override;
    ResultCode GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind,
                        uint32_t option) override;
    ResultCode SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t option) override;
    ResultCode GetAvailableProbesA(uint32_t& count, std::vector<sProbeInfoA>& probes) override;
    ResultCode GetAvailableProbesW(uint32_t& count, std::vector<sProbeInfo>& probes) override;
    // Adds probe `probeId` with the tab file at `path` to the model; 0 or the model's code.
    ResultCode UpdateSpecsBlobWithProbeFile(const std::string& path, uint64_t probeId);

    // Probe lists (tavero_probe_lists.cpp).
    // The probe id text of a file name holding "PROBE.": 1 or 2 characters, or 16 in one-wire mode.
    bool GetProbeIdTextFromFileName(const std::string& fileName, std::string& idText) const;
    // 0 when the arm's reference probe(s) are found in "armdata".
    ResultCode FindReferenceProbes();
    // Lists the probe files of "armdata" (reference probes first) and "armdata.s6x";
    // raises "Armspecs is not valid: cannot find reference probe(s)".
    ResultCode ListProbeFiles();
    // Rebuilds both probe lists and the model's probe components from the files.
    ResultCode LoadProbeFiles();
    // Reads the file of probe `id` into its entries again.
    bool RefreshProbeEntries(uint64_t id);
    std::string GetProbeFilePath(uint64_t id) const;
    uint64_t ReferenceProbe1() const { return m_qwReferenceProbe1; }
    uint64_t ReferenceProbe2() const { return m_qwReferenceProbe2; }
    const std::vector<uint64_t>& BackedUpIds() const { return m_BackedUpIds; }
    // Probe change (tavero_probe_change.cpp), under the model lock.
    // Makes the listed probe that the arm reports the current probe.
    bool SelectCurrentProbe();
    // The new probe becomes current; false when no probe file could be found.
    bool HandleProbeChange();
    bool ReadProbeMemory(TaveroProbeMemory& memory);
    // Writes the probe file of the mounted one-wire probe from its memory.
    bool CreateProbeFileFromProbeMemory();
    bool FindBackupProbeId(uint64_t& id) const;
    int32_t UpdateCurrentProbeIndex();
    bool LoadProbeDescriptor(const std::string& path, sTaveroProbeDescriptor& descriptor);

    // Probe specs requests (tavero_probe_specs_update.cpp).
    ResultCode UpdateProbeSpecs(std::span<const std::byte> record);
    ResultCode RewriteProbeFile(uint64_t probeId, const sProbeSpecsUpdate& update);
    // Deletes the probe's file in "armdata" and then its backup copy.
    ResultCode DeleteProbeFiles(uint64_t probeId);
    bool OneWirePollingSuspended() const { return m_bOneWirePolling; }
    const sCurrentProbe& CurrentProbe() const { return m_CurrentProbe; }
    double LastCalibrationValue() const { return m_dLastCalibration; }
    const std::string& LastProbeName() const { return m_strLastProbeName; }

    // The process-wide flag that makes the next connection restore the armspecs.
    static bool RestoreFlag();
    static void SetRestoreFlag(bool on);

    // Read back by tests and the status widget.
    uint8_t ArmKind() const { return m_btArmKind; }
    int32_t ArmTypeCode() const { return m_nArmTypeCode; }
    bool OneWire() const { return m_nOneWire != 0; }
    const std::string& ProbeIdText() const { return m_strProbeIdText; }
    const platform::SystemTime& LastCalibrationDate() const { return m_stLastCalDate; }
    ui::sTaveroSetupValues SetupValues() const;

private:
    // One reading set: eight axis slots.
    using ReadingSet = std::array<sZydeReading, 8>;

    // PreparePCMM steps.
    void ReadSuiteFolder();
    void OpenArm(const CKeltSettings& settings, eMoverType configured);
    void OpenArmspecs();
    void ReadArmSpecs(int commType);
    void ApplyModelNumber(double specsType);
    void ConfigureArm();
    void CheckGeneration();
    void WaitForAxesReset();
    void CheckSerialNumber();
    void ReadLastCalibrationDate();
    // The armspecs from the arm when the local ones are missing or wrong.
    bool RestoreArmspecs();
    // The sixth line of the suite's calibration configuration, from its first digit.
    bool ReadCalibratSerial(std::string& serial) const;
    // The arm's light outputs from the light setting, when the arm reports data.
    void ApplyLightOutputs();
    void FinishPrepare(bool connected);

    // GetData steps.
    bool ReadByProbeType();
    void ReadTubeProbeLatches();
    void CopyLiveReadings(bool withWords);
    void ConvertAndPlace();
    void MakeProbeReference();
    // Refines the probe positions with the loaded model's probe; the positions of
    // the reference stay when there is no model or it cannot solve.
    void SolveWithProbeModel();
    void ManageProbeId();
    void ChangeProbe(uint64_t probeId);
    // Whether the change to `probeId` runs this cycle: not while the operator is
    // asked for its probe file, and after a change that found none only once
    // kProbeChangeRetryMs passed (another probe is changed to at once).
    bool ProbeChangeDue(uint64_t probeId);
    // Remembers a change that found no probe file; logged once per probe.
    void NoteFailedProbeChange(uint64_t probeId);
    // The probe fields of a cycle without a current probe.
    void WithoutProbe();
    void FinishProbeInformation();
    void FillArmInformation();
    void SignalLatchEvents();
    void FinishStatus();
    bool FailRead();

    void WriteWide(char16_t* field, std::size_t units, const std::string& text);
    // The status of `record` as GetStatusText gives it.
    ResultCode StatusText(const sMachineState& record, bool& show, std::string& text, uint32_t& code);
    // Stores the set-up window's answer in the mover and the settings.
    void ApplySetup(const ui::sTaveroSetupValues& values);

    sTaveroOptions m_Options;
    std::unique_ptr<CVelcx> m_pArm;
    std::recursive_mutex m_csArm;
    std::mutex m_csData;
    std::string m_strLastRaised;

    std::string m_strProbeIdText;
    int32_t m_nOneWire = 0;
    bool m_bOneWirePolling = false;
    ReadingSet m_Current{};
    ReadingSet m_Saved{};
    bool m_bSavedLatchPending = false;
    uint32_t m_dwRunCode = 0;
    int32_t m_nOldProbeType = 0;
    bool m_bRearm = true;
    std::string m_strSuiteFolder;
    std::string m_strFirmwareFolder;
    int m_nCommType = 0;
    int32_t m_nCycle = 0;
    uint32_t m_dwAxes = 6;
    double m_dAres = 0, m_dAfas = 0, m_dAsnb = 0;
    std::atomic<bool> m_bAlwaysLoad{true}, m_bLightOn{false}, m_bOverlimitSound{false};
    int32_t m_nIgnoreSmartProbes = 1, m_nForceProbe = 1, m_nSetupValue = 1;
    cMovementDirection m_Direction;
    int16_t m_nButton1Event = 0, m_nButton2Event = 0;
    int16_t m_nProbeSelector = 0;
    bool m_bDirectionStatus = false;
    platform::SystemTime m_stLastCalDate{.wYear = 2010};
    uint8_t m_btArmKind = 1;
    // Read by the armspecs save without a lock: its starter may hold the model
    // lock, which comes after the record lock.
    std::atomic<int32_t> m_nArmModel{5};
    uint8_t m_btReferenceSelector = 1;
    int32_t m_nArmTypeCode = 1;
    sTaveroModelNumber m_Model;
    std::string m_strSerialNumber;
    std::string m_strArmspecsHeader;
    uint32_t m_dwFlags = 0;  // the cycle's position flag word
    ZydeFrame m_A{}, m_B{}, m_C{};
    std::array<sZydeAngle, 8> m_Angles{};

    bool m_bProbeMounted = false;
    uint64_t m_qwFailedProbeId = 0;  // the last probe whose change found no probe file
    uint32_t m_dwFailedProbeTick = 0;

    // The model behind m_pKinetra; none before the specs are built.
    kinematics::cKinetra* KinetraModel();

    std::string ArmdataFolder() const;
    // A probe list for clients, with the failure shown to the operator.
    template <class Info, class Entry>
    ResultCode CopyProbeListGuarded(const char* method, const std::vector<Entry>& list, uint32_t& count,
                                    std::vector<Info>& probes);
    // Copies the backup of the reported probe's file into "armdata".
    bool CopyBackupProbeFile();
    // Copies probe file `name` between two folders (ending with a backslash),
    // overwriting; names are found without regard to case.
    bool CopyProbeFile(const std::string& fromFolder, const std::string& toFolder,
                       const std::string& name) const;
    // The operator's questions (tavero_operator_questions.cpp), asked once and
    // never waited for. The probe file chosen for the probe asked about, written
    // into both folders; false when none was chosen or it cannot be used, and
    // while the question is open.
    bool ProbeFileFromOperator();
    // Whether the probe file question is asked and not answered yet.
    bool ProbeFileQuestionOpen();
    // Asks whether to calibrate the current probe, unless that question is open.
    void AskToCalibrateProbe();
    // With the calibration answer there: runs the calibration script after Yes.
    // Takes no lock of the mover's while the script starts.
    void TakeCalibrationAnswer();
    std::string ProbeIdTextOf(uint64_t id) const;
    // Loads user specs into `model` and checks them; raises on failure.
    void LoadUserSpecs(kinematics::cKinetra& model, const std::vector<std::byte>& specs,
                       kinematics::sAssemblyData& assembly, ResultCode& result);

    // Probe lists and specs, under the model lock.
    struct sListedProbe {
        uint64_t qwId;
        std::string strIdText;
    };
    double m_dLastCalibration = -1;
    std::string m_strLastProbeName;  // ANSI code page
    std::vector<sTaveroProbeEntryW> m_ProbesW;
    std::vector<sTaveroProbeEntryA> m_ProbesA;
    uint64_t m_qwReferenceProbe1 = 0, m_qwReferenceProbe2 = 0;
    std::array<std::string, 2> m_ListedReferenceTexts;
    std::vector<sListedProbe> m_ListedProbes;
    std::vector<uint64_t> m_BackedUpIds;
    std::vector<std::byte> m_SpecsBlob;
    kinematics::sAssemblyData m_AssemblyData;
    bool m_bAssemblyDataValid = false;
    std::atomic<bool> m_bSpecsUpdate{false};
    mutable std::mutex m_csSetup;  // the set-up values and the running set-up window
    std::future<void> m_Setup;
    std::mutex m_csQuestions;  // the open questions below
    ui::YesNoAnswer m_CalibrationQuestion;
    ui::ProbeFileAnswer m_ProbeFileQuestion;
    std::string m_strProbeFileQuestionIdText;  // the probe the file question is about

public:
    // Probe calibration (tavero_calibration_probe.cpp). From a calibration data
    // text inside the CalibData folder: non-zero when it converged; `result` is
    // 999.999 twice unless the library wrote its two values.
    using CPCMM::CalibrateProbe;
    int CalibrateProbe(const std::string& path, std::array<double, 2>& result);
    static int ProbeCalibrationCallback(uint32_t flags, const char* texts, void* context);
    // Starts the data collector's probe-calibration script for the current probe
    // (tavero_calibration_script.cpp); false, shown to the operator, after an error.
    bool RunProbeCalibrationScript();

    // Armspecs in the arm (tavero_armspecs_*.cpp).
    // Checks the whole package in memory and replaces the working folders only
    // when all of it is sound.
    bool RestoreArmspecsFromArm(int area);
    // From the folder the operator chooses; never waits for the answer: false
    // while the question is open, after a cancel or a failed copy.
    bool RestoreArmspecsFromBackup();
    // The three working folders copied from `folder` (no question asked).
    bool RestoreArmspecsFromFolder(const std::string& folder);
    bool BackupArmspecs();
    // Saves on a thread of its own while the waiting box shows; the caller holds
    // the arm lock. 1 when the armspecs were stored and verified (or the arm
    // stores none), 0 otherwise.
    int StartSaveArmspecs();
    // What a change of the probes or specs reports when its save failed: the
    // local files changed, the arm still holds the old ones.
    // How long a probe change that found no probe file waits before it is tried again.
    static constexpr uint32_t kProbeChangeRetryMs = 30000;
    static constexpr const char* kArmspecsNotSaved = "The armspecs could not be saved into the arm";
    bool SaveArmspecsToArm(int area);
    bool ClearArmspecsInArm(int area);
    bool WriteCalibratSerial(const std::string& value) const;
    // The process's open question for an armspecs folder, asked now when none is
    // open (invalid without a desktop). RestoreArmspecsFromBackup takes its answer
    // once it is there; a request may wait for it without a lock, then restore
    // from the folder.
    static ui::ArmspecsFolderAnswer AskArmspecsFolder(ui::IArmspecsDialogs* dialogs);
    // Whether the operator is still being asked for an armspecs folder.
    static bool ArmspecsFolderQuestionOpen();
    // What an attempt that needs the folder fails with while the question is open.
    static constexpr const char* kWaitingForArmspecsFolder =
        "Waiting for the operator to choose an armspecs folder";

private:
    std::string CalibratConfigPath() const;
    void ArmspecsTransferProgress(uint32_t done, uint32_t total);
    int32_t m_nPackageSize = 0;
    ui::IArmspecsSaveView* m_pSaveView = nullptr;  // while a save runs
};
