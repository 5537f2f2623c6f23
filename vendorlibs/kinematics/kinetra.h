#pragma once
// cKinetra: the kinematic model object. It holds one set of specs (loaded from a
// specs blob, a specs blob file or a folder of text specs, or built step by
// step), the selection of an assembly (calibration profile), a probe, a reference
// and a volume extender, and the sub-models built from them (cArmModel,
// cProbeModel), and it solves samples with the solvers of solver.h.
//
// Conventions: every operation returns a result code: 0 success, kNotFound for an
// unknown id, kIndexOutOfRange for an index beyond its list, kNotInitialized when
// no specs are loaded or a needed selection or sub-model is missing, kBadArgument
// for a bad value, kInvalidSpecs for specs that cannot be used. A failure changes
// nothing; an operation that changes or solves leaves its reason in LastErrorText()
// and writes it to the log sink (queries only return their code).
// Every change (names, probe parameters, properties, assemblies, references) is in
// the blob that GetSpecsBlob returns next.
//
// Components: the arm, probe, temperature-compensation, camera and volume-extender
// components belong to the whole specs; an assembly holds its profile component
// (first) and reference components. Probe "index" is the position in the probe
// list (the probe components in order); the probe at index 0 is the arm's
// reference probe.
//
// Threads: one thread at a time; the caller's kinematic-model lock guards the
// object, its sub-models and the pointers it hands out. Those pointers stay valid
// until the next load, InitSubModels, probe selection or InitProbeModel.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "platform/clock.h"
#include "vendorlibs/kinematics/base/frame.h"
#include "vendorlibs/kinematics/model/model_objects.h"
#include "vendorlibs/kinematics/model/records.h"
#include "vendorlibs/kinematics/model/specs.h"
#include "vendorlibs/kinematics/result.h"
#include "vendorlibs/kinematics/solve/arm_sample.h"
#include "vendorlibs/kinematics/solve/measurement_conditions.h"
#include "vendorlibs/kinematics/solve/solver.h"

namespace kinematics {

// Component kinds of GetComponentProperties / SetComponentProperties.
enum eComponentKind : uint32_t {
    KIND_ASSEMBLY_COMPONENT = 0,  // component `index` of assembly `assemblyIndex`
    KIND_ARM = 1,
    KIND_PROBE = 2,            // index -1: the selected probe, else the probe at that index
    KIND_REFERENCE = 3,        // of the selected assembly; index -1: the selected reference
    KIND_PROFILE = 4,          // of assembly `assemblyIndex`, -1: of the selected assembly
    KIND_TEMP_COMP = 5,        // index -1: the first
    KIND_CAMERA = 6,           // index -1: the first
    KIND_VOLUME_EXTENDER = 7,  // index -1: the selected one, else the first
};

struct sAssemblyProperties {
    uint32_t kind = 0;
    uint64_t id = 0;
    std::string name;  // UTF-8
    uint32_t componentCount = 0;
};

// One mover frame for SolveV4 (the scanner's latch pose).
struct sLatchPoseRequest {
    int32_t moverInputType = 0;            // 1: the frame carries its pose, 2: an arm frame
    const Frame* framePose = nullptr;      // type 1: the frame's own pose
    const Frame* extraPose = nullptr;      // type 2: the laser-tracking pose, or none
    uint32_t armInfoWord = 0;              // type 2: the axis count
    uint32_t positionWord = 0;             // type 2: the readings of the sample
    const ArmSample* armSample = nullptr;  // type 2
};

class cKinetra {
public:
    explicit cKinetra(platform::Clock& clock = platform::SystemClock());
    ~cKinetra();
    cKinetra(const cKinetra&) = delete;
    cKinetra& operator=(const cKinetra&) = delete;

    const std::string& LastErrorText() const { return m_lastError; }

    // --- Specs ---------------------------------------------------------------
    // Loads specs; the selections and sub-models start empty. A refused blob or
    // folder leaves the object without specs.
    ResultCode InitUsingSpecsBlobFile(std::string_view path);
    ResultCode InitUsingSpecsBlob(std::span<const std::byte> blob);
    // A folder of text specs: "arm.txt" (the arm component's parameters and the
    // summary keys SerialNumber, ArmType, Volume, PerformanceLevel, ArmBrand,
    // ArmVersion, SecurityID) and, optionally, "probe.txt" (the probe's parameters;
    // without it a 15 mm ball at the flange). The object then holds one assembly,
    // the probe "Contact 15 mm" with ID 1, both selected, and its sub-models.
    ResultCode InitArmModelUsingFilesPath(std::string_view folder);
    // Starts empty specs (no component, no assembly) to be built step by step.
    ResultCode CreateSpecsBlob();
    ResultCode SetSerialNumber(uint32_t serialNumber);
    ResultCode SetArmType(uint32_t armType);
    ResultCode AddArmComponent(uint64_t componentID);
    ResultCode UpdateArmComponentVarsBlock(std::string_view text);
    // Reads "arm.txt" of the folder into the arm component.
    ResultCode UpdateArmComponentVarsBlockUsingFilesPath(std::string_view folder);

    ResultCode GetSpecsBlob(std::vector<std::byte>& blob) const;
    ResultCode GetBlobVarsBlock(sArmInformationBlock& block) const;

    // Builds the arm model from the arm component, the selected assembly's profile,
    // the selected volume extender and the temperature compensation, and the probe
    // model of the selected probe.
    ResultCode InitSubModels();
    // Refuse samples whose standard deviation over their readings exceeds the
    // threshold (degrees) on any axis.
    ResultCode ControlStandardDeviation(bool enable, double thresholdDeg);
    // Encoder resolution of axis `board` (0-based): lines per turn of a line-counting
    // encoder, counts per turn of a raw-angle (ZT) encoder.
    ResultCode GetEncoderResolution(uint32_t board, uint32_t& resolution) const;
    // Selects the volume extender with that component ID (0: none); takes effect
    // at the next InitSubModels.
    ResultCode SelectVolumeExtenderUsingID(uint64_t componentID);

    // --- Assemblies (profiles) -------------------------------------------------
    ResultCode SelectAssemblyUsingIDs(uint32_t kind, uint64_t id);
    ResultCode SelectAssemblyUsingIndex(uint32_t index);
    // Appends and selects a new assembly; kAlreadyExists for a known kind and id.
    ResultCode AddAssembly(uint32_t kind, uint64_t id);
    ResultCode SetAssemblyName(std::string_view name);
    ResultCode GetAssemblyData(sAssemblyData& data) const;
    ResultCode GetNumberOfAssemblies(uint32_t& count) const;
    ResultCode GetAssemblyProperties(uint32_t index, sAssemblyProperties& properties) const;
    // The assembly of the profile-th assembly that has a profile component.
    ResultCode GetAssemblyIndexUsingProfileIndex(uint32_t profileIndex, uint32_t& assemblyIndex) const;

    // --- Probes --------------------------------------------------------------
    // ID 0 selects no probe. Selecting drops the probe model until InitProbeModel.
    ResultCode SelectProbeUsingID(uint64_t probeID);
    ResultCode SelectProbeUsingIndex(uint32_t index);
    ResultCode GetSelectedProbeID(uint64_t& probeID) const;  // 0 when none is selected
    ResultCode GetProbeIndex(int32_t& index) const;          // -1 when none is selected
    ResultCode GetNumberOfProbes(uint32_t& count) const;
    ResultCode InitProbeModel();
    // The selected probe's common data; bValid is 0 while its parameters are not
    // a complete probe.
    ResultCode GetProbeCommonData(sProbeCommonData& data) const;
    // Index -1: the selected probe.
    ResultCode GetProbeData(int32_t index, sProbeData& data) const;
    // The selected probe's geometry (nominal, as its parameters give it).
    ResultCode GetProbeGeometry(ProbeGeometry& geometry) const;
    // Appends and selects a probe component without parameters.
    ResultCode AddProbeComponent(uint64_t probeID);
    // Replaces the selected probe's parameters (a probe vars block; zero padding
    // allowed); a block that is not a complete probe is refused.
    ResultCode UpdateProbeComponentVarsBlock(std::span<const std::byte> varsBlock);
    ResultCode UpdateProbeComponentVarsBlockUsingFile(std::string_view path);
    ResultCode SetProbeDiameter(double diameter);
    ResultCode SetProbeLength(double length);
    ResultCode SetProbeXYDev(double xDev, double yDev);
    ResultCode DeleteProbeComponent(uint64_t probeID);
    // The probe model of the selected probe, none before InitProbeModel.
    cProbeModel* GetCurrentProbeModel() { return m_probeModel.get(); }
    // A probe model read from a probe specs file.
    ResultCode GetProbeModelUsingFilesPath(std::string_view path, std::unique_ptr<cProbeModel>& model);
    // A probe model read from any probe text file the library accepts.
    ResultCode GetProbeModelUsingText(std::string_view path, std::unique_ptr<cProbeModel>& model)
    {
        return GetProbeModelUsingFilesPath(path, model);
    }
    // The parameters of a probe specs file, checked, as a vars block.
    ResultCode ConvertProbeSpecsFileToVarsBlock(std::string_view path, std::vector<std::byte>& varsBlock);

    // --- Components ----------------------------------------------------------
    // Names the selected probe component (UTF-8; cut to 41 bytes of the ANSI code page).
    ResultCode SetComponentName(std::string_view name);
    ResultCode GetComponentProperties(uint32_t kind, int32_t assemblyIndex, int32_t index,
                                      SpecsComponent& properties) const;
    // Writes the properties back; the component keeps its type and ID.
    ResultCode SetComponentProperties(uint32_t kind, int32_t assemblyIndex, int32_t index,
                                      const SpecsComponent& properties);
    // "Name", "ComponentID" and "Type" lines, then the component's parameters.
    ResultCode GetComponentDump(uint32_t type, uint64_t componentID, std::string& text) const;

    // --- Solving -------------------------------------------------------------
    // Solves a sample with the current sub-models: joint angles, the arm (flange)
    // frame and the probe frame (the flange frame without a probe model).
    ResultCode SolveV2(uint32_t axisCount, uint32_t readingCount, const ArmSample& sample, SolvedPose& pose);
    // The same, carried into the laser tracker's frame by `extraPose` when given.
    ResultCode SolveV3(uint32_t axisCount, uint32_t readingCount, const ArmSample& sample, SolvedPose& pose,
                       const Frame* extraPose);
    // The probe (scanner) frame of one mover frame.
    ResultCode SolveV4(const sLatchPoseRequest& request, Frame& latch);
    // The probe frame for an arm pose; needs a probe model.
    ResultCode SolveProbeModel(const Frame& pose, Frame& probeFrame);
    // The same, and the probe's points (sensor coordinates) in the measuring frame.
    ResultCode SolveProbeModel(const Frame& pose, std::span<const Eigen::Vector3d> points, Frame& probeFrame,
                               std::span<Eigen::Vector3d> measured);
    // The arm model, none before InitSubModels.
    cArmModel* GetCurrentArmModel() { return m_armModel.get(); }
    // Checks the conditions of the profile the sub-models were built with (met when
    // that profile sets none); kNotInitialized before InitSubModels.
    ResultCode CheckMeasurementConditions(const MeasurementConditions& conditions, bool& met,
                                          std::string& message);
    ResultCode GetCameraObject(sCameraObject& camera) const;
    // The arm geometry of the selected assembly, without temperature compensation.
    ResultCode BuildArmGeometry(ArmGeometry& geometry) const;

    // --- References (in the selected assembly) ---------------------------------
    // Stores every reference block of a reference-holder text as a reference
    // component; kAlreadyExists when an ID is already stored.
    ResultCode AddReferenceComponents(std::string_view holderText);
    // The reference-holder text of every stored reference, in order.
    ResultCode GetReferenceHolderText(std::string& holderText) const;
    ResultCode DeleteReferenceComponent(uint64_t referenceID);
    ResultCode SelectReferenceUsingID(uint64_t referenceID);
    // Replaces the selected reference with the reference's own export (the lines
    // between the flags and "[EOR]"); its ID must stay the same.
    ResultCode UpdateSelectedReferenceComponent(std::string_view referenceText);

private:
    template <class... Args>
    ResultCode Fail(ResultCode code, std::string_view format, const Args&... args);
    ResultCode FailWith(ResultCode code, std::string text);
    ResultCode Succeed();
    ResultCode LoadSpecs(Specs specs);
    void Unload();
    bool Loaded() const { return m_specs.has_value(); }

    Component NewComponent(uint32_t type, uint64_t id, uint32_t engine) const;
    void Touch(Component& component) const;

    const Component* ArmComponent() const;
    Component* ArmComponent();
    std::vector<const Component*> Probes() const;
    const Component* ProbeAt(int32_t index) const;
    Component* SelectedProbe();
    const Component* SelectedProbe() const;
    int32_t IndexOfProbe(uint64_t probeID) const;
    const Assembly* SelectedAssembly() const;
    Assembly* SelectedAssembly();
    const Component* ProfileOf(const Assembly& assembly) const;
    const Component* FindComponent(uint32_t kind, int32_t assemblyIndex, int32_t index) const;
    ResultCode TempCompOfSpecs(std::optional<TempCompParameters>& parameters, std::string& error) const;
    ResultCode EffectiveArmVars(VarsBlock& vars) const;
    ResultCode SetProbeParameter(std::initializer_list<std::pair<const char*, double>> values);
    ResultCode ReplaceProbeVars(Component& probe, const VarsBlock& vars);
    ResultCode SolveWithModels(uint32_t axisCount, uint32_t readingCount, const ArmSample& sample,
                               const Frame* extraPose, SolvedPose& pose);

    platform::Clock& m_clock;
    std::optional<Specs> m_specs;
    int32_t m_selectedAssembly = -1;
    std::optional<uint64_t> m_selectedProbe;
    std::optional<uint64_t> m_selectedReference;
    uint64_t m_volumeExtender = 0;
    StandardDeviationControl m_standardDeviation;
    std::unique_ptr<cArmModel> m_armModel;
    std::unique_ptr<cProbeModel> m_probeModel;
    std::optional<ConditionLimits> m_conditionLimits;
    std::string m_lastError;
};

}  // namespace kinematics
