/*
 * Builds the specs of a simulated arm and of a simulated laser tracker in memory and writes them
 * to files. Geometry and nominal probe values are set down once here; the components, the probe
 * templates and the probe memory blocks are all derived from them. Each part becomes a component
 * made of common properties and a text of variables, the components and temperature profiles are
 * collected in one Specs object, and WriteSpecsBlob turns that into bytes. The arm's Specs object
 * is serialized twice, before and after one more profile is added, which makes the difference
 * between factory and user specs.
 */
#include "sim/specs/simulated_arm_specs.h"

#include <cmath>
#include <fstream>
#include <limits>

#include "platform/text.h"
#include "vendorlibs/kinematics/model/geometry_vars.h"
#include "vendorlibs/kinematics/model/specs.h"
#include "vendorlibs/kinematics/model/specs_blob.h"
#include "vendorlibs/kinematics/model/vars_block.h"

namespace sim::specs {

namespace {

using kinematics::ArmGeometry;
using kinematics::AxisGeometry;
using kinematics::Component;
using kinematics::VarsBlock;

// Fixed dates keep the blobs the same from run to run.
constexpr platform::SystemTime kFactoryDate{2024, 3, 5, 1, 9, 30, 0, 0};
// Later than the factory date; it marks what only the user specs contain, the "Cold" profile.
constexpr platform::SystemTime kUserDate{2025, 1, 14, 2, 15, 5, 0, 0};

// Fills in what all components share. Creation and update get the same date, and no calculation is
// recorded: a component that was calibrated also goes through SetCalculation.
Component MakeComponent(uint32_t type, uint32_t engine, uint64_t id, std::string_view name, std::string vars,
                        const platform::SystemTime& date)
{
    Component component;
    component.properties.Type = type;
    component.properties.Engine = engine;
    component.properties.qwComponentID = id;
    platform::WriteAnsiField(name, std::as_writable_bytes(std::span<char>(component.properties.szName)));
    component.properties.dtCreationDateTime = date;
    component.properties.dtUpdateDateTime = date;
    // NaN says that there is no detailed result, where a 0 could be taken for a measured one.
    for (float& result : component.properties.CalculationDetailedResults)
        result = std::numeric_limits<float>::quiet_NaN();
    component.vars = std::move(vars);
    return component;
}

// Kept apart from MakeComponent because the temperature compensation, the camera and the volume
// extender carry no calculation result.
void SetCalculation(Component& component, float result, const platform::SystemTime& date)
{
    component.properties.fCalculationResult = result;
    component.properties.dtCalculationDateTime = date;
    platform::WriteAnsiField(
        "KELT-CAL-02",
        std::as_writable_bytes(std::span<char>(component.properties.szCalculationComputerName)));
}

std::string ProbeVars(std::initializer_list<std::pair<const char*, std::string>> pairs)
{
    VarsBlock vars;
    for (const auto& [key, value] : pairs) vars.Set(key, value);
    return vars.ToText();
}

// The length becomes the nominal Dz, with Dx and Dy at 0. In the probes below it is 42 mm more
// than the length in the name: "x 50" has 92, "x 100" has 142 and "x 30" has 72.
std::string BallProbe(const std::string& description, double length, double diameter, const char* serial)
{
    return ProbeVars({{"SensorType", "0"},
                      {"Description", description},
                      {"EventManagement", "32"},
                      {"ProbeManagement", "0"},
                      {"NumberOfReadings", "8"},
                      {"DelayBetweenReadings", "0"},
                      {"PLOC", "0"},
                      {"PCOD", "0"},
                      {"SerialNumber", serial},
                      {"ExpansionCoefficient", "1.15e-05"},
                      {"Dx", "0"},
                      {"Dy", "0"},
                      {"Dz", kinematics::FormatNumber(length)},
                      {"Diameter", kinematics::FormatNumber(diameter)}});
}

// The order matters: MakeSimulatedArmSpecs pairs these probes by index with its tables of
// deviations and results. An empty template file name, as the reference probe has, keeps a probe
// out of the "Probes" folder.
std::vector<SimulatedProbe> Probes()
{
    return {
        {kReferenceProbeID, "Contact 15 mm", "", BallProbe("Contact 15 mm", 42.0, 15.0, "REF-0001")},
        {kBall6ProbeID, "Ball 6 mm x 50", "01 - Ball 6 mm x 50.txt",
         BallProbe("Ball 6 mm x 50", 92.0, 6.0, "P6-4401")},
        {kBall3ProbeID, "Ball 3 mm x 100", "02 - Ball 3 mm x 100.txt",
         BallProbe("Ball 3 mm x 100", 142.0, 3.0, "P3-4402")},
        {kBall10ProbeID, "Ball 10 mm x 30", "03 - Ball 10 mm x 30.txt",
         BallProbe("Ball 10 mm x 30", 72.0, 10.0, "P10-4403")},
        {kScannerProbeID, "QZ3 scanner", "QZ3 scanner.txt",
         ProbeVars({{"SensorType", "4"},
                    {"Description", "QZ3 line scanner"},
                    {"EventManagement", "4"},
                    {"ProbeManagement", "1"},
                    {"NumberOfReadings", "1"},
                    {"DelayBetweenReadings", "0"},
                    {"SerialNumber", "QZ3-7301"},
                    {"Dx", "0"},
                    {"Dy", "-62.5"},
                    {"Dz", "88"},
                    {"RX", "0"},
                    {"RY", "0"},
                    {"RZ", "90"}})},
        // Where the QZ3 scanner sits, its sensor turned half a turn about x: it looks
        // along the QZ3's line of sight, which that camera's z axis points against.
        {kBrxScannerProbeID, "BRX 33 scanner", "BRX 33 scanner.txt",
         ProbeVars({{"SensorType", "5"},
                    {"Description", "BRX 33 line scanner"},
                    {"EventManagement", "4"},
                    {"ProbeManagement", "1"},
                    {"NumberOfReadings", "1"},
                    {"DelayBetweenReadings", "0"},
                    {"SerialNumber", "BRX-7302"},
                    {"Dx", "0"},
                    {"Dy", "-62.5"},
                    {"Dz", "88"},
                    {"RX", "180"},
                    {"RY", "0"},
                    {"RZ", "90"}})},
    };
}

// The probe as the factory calibrated it: small deviations from its nominal values.
Component CalibratedProbe(const SimulatedProbe& probe, double dx, double dy, double lengthChange,
                          float result)
{
    // Works on a parsed copy, so the probe keeps its nominal values for its template and its
    // memory block.
    VarsBlock vars;
    std::string error;
    VarsBlock::Parse(probe.varsBlock, vars, error);
    kinematics::VarsReader reader(vars, probe.name);
    // Read before Dz is overwritten below. The 6 mm ball probe has 92 here and, with a change of
    // 0.032, ends at 92.032.
    const double length = reader.Number("Dz", -1e4, 1e4);
    vars.SetNumber("Dx", dx);
    vars.SetNumber("Dy", dy);
    vars.SetNumber("Dz", length + lengthChange);
    // Only the arm's two scanner ids are recognized here; any other id is treated as a contact
    // probe, and a caller with other scanners has to set the engine and the method itself.
    const bool scanner = probe.id == kScannerProbeID || probe.id == kBrxScannerProbeID;
    Component component =
        MakeComponent(kinematics::COMPONENT_PROBE,
                      scanner ? kinematics::ENGINE_SCANNER_PROBE : kinematics::ENGINE_CONTACT_PROBE, probe.id,
                      probe.name, vars.ToText(), kFactoryDate);
    SetCalculation(component, result, kFactoryDate);
    component.properties.QualificationMethod = scanner ? 2 : 1;
    return component;
}

// A profile holds a temperature range and the arm variables that differ within it. An empty list
// of overrides leaves just the range.
Component Profile(std::string_view name, double minTemperature, double maxTemperature,
                  std::initializer_list<std::pair<const char*, double>> overrides,
                  const platform::SystemTime& date)
{
    VarsBlock vars;
    vars.SetNumber("TemperatureMin", minTemperature);
    vars.SetNumber("TemperatureMax", maxTemperature);
    for (const auto& [key, value] : overrides) vars.SetNumber(key, value);
    Component component = MakeComponent(kinematics::COMPONENT_PROFILE, kinematics::ENGINE_MATLAB_V3, 0, name,
                                        vars.ToText(), date);
    SetCalculation(component, 0.011f, date);
    return component;
}

// Wraps a profile as the only component of its assembly. The callers number the assemblies in the
// order they add them: 0 "Default", 1 "Warm", 2 "Cold".
kinematics::Assembly ProfileAssembly(uint64_t id, std::string name, Component profile)
{
    kinematics::Assembly assembly;
    assembly.kind = 0;
    assembly.id = id;
    assembly.name = std::move(name);
    assembly.components.push_back(std::move(profile));
    return assembly;
}

}  // namespace

// Seven axes from base to flange, rotations and hinges in turn. The data set builder takes its arm
// from here as well, so a change to a link alters the specs and the encoder readings together and
// the two keep matching.
ArmGeometry SimulatedArmGeometry()
{
    // a, alpha, d, theta offset, lower and upper limit (0, 0: none).
    struct Link {
        // Lengths are in millimetres and angles in degrees. The three hinges are the rows with
        // limits; the rotations have none and can turn without end.
        double a, alpha, d, lower, upper;
    };
    constexpr Link kLinks[] = {
        {0.0, -90.0, 165.0, 0.0, 0.0},      // A: base rotation
        {30.0, 90.0, 0.0, -120.0, 120.0},   // B: shoulder hinge
        {0.0, -90.0, 610.0, 0.0, 0.0},      // C: upper arm rotation
        {-30.0, 90.0, 0.0, -150.0, 150.0},  // D: elbow hinge
        {0.0, -90.0, 585.0, 0.0, 0.0},      // E: forearm rotation
        {0.0, 90.0, 0.0, -115.0, 115.0},    // F: wrist hinge
        {0.0, 0.0, 105.0, 0.0, 0.0},        // G: wrist rotation
    };
    ArmGeometry geometry;
    for (const Link& link : kLinks) {
        AxisGeometry axis;
        axis.a = link.a;
        axis.alphaDeg = link.alpha;
        axis.d = link.d;
        // The simulated arm's ZT encoders send raw angles of 2^29 counts a turn.
        axis.encoder = kinematics::EncoderKind::RawAngle;
        // One degree is about 1491308 counts, so rounding an angle to a whole count costs less
        // than a millionth of a degree.
        axis.resolution = kinematics::kZtEncoderCountsPerTurn;
        axis.lowerLimit = link.lower;
        axis.upperLimit = link.upper;
        geometry.axes.push_back(axis);
    }
    return geometry;
}

// Collects everything a simulated arm needs to start with: the probes in nominal form and the two
// specs blobs in which the same probes appear as calibrated components. The identity only goes
// into the summary and the arm component's id; geometry, probes and profiles are the same for
// every identity.
SimulatedArmSpecs MakeSimulatedArmSpecs(const SimulatedArmIdentity& identity)
{
    SimulatedArmSpecs result;
    result.probes = Probes();

    kinematics::Specs specs;
    specs.summary.SerialNumber = identity.serialNumber;
    specs.summary.ArmType = identity.armModel;
    specs.summary.Volume = identity.volume;
    specs.summary.PerformanceLevel = identity.performanceLevel;
    specs.summary.ArmBrand = identity.armBrand;
    specs.summary.ArmVersion = identity.armVersion;
    specs.summary.qwArmSecurityID = identity.securityID;

    // The arm component takes the serial number as its id, the same number as in the summary.
    Component arm = MakeComponent(
        kinematics::COMPONENT_ARM, kinematics::ENGINE_MATLAB_V3, identity.serialNumber, "KX7 2.5 m",
        kinematics::ArmGeometryToVars(SimulatedArmGeometry()).ToText(), kFactoryDate);
    SetCalculation(arm, 0.018f, kFactoryDate);
    specs.components.push_back(arm);
    specs.components.push_back(
        MakeComponent(kinematics::COMPONENT_TEMP_COMP, kinematics::ENGINE_MATLAB_V3, 1, "Carbon tubes",
                      "ExpansionCoefficient\t2e-06\r\nReferenceTemperature\t20\r\n", kFactoryDate));
    specs.components.push_back(MakeComponent(
        kinematics::COMPONENT_CAMERA, kinematics::ENGINE_DEV, 1, "Arm camera",
        "ImageWidth\t1280\r\nImageHeight\t960\r\nFocalLengthX\t1412.5\r\nFocalLengthY\t1411.8\r\n"
        "PrincipalPointX\t641.2\r\nPrincipalPointY\t478.9\r\nK1\t-0.112\r\nK2\t0.087\r\nK3\t0\r\nP1\t0."
        "0004\r\n"
        "P2\t-0.0002\r\nPixelSize\t3.75\r\nFrameRate\t30\r\n",
        kFactoryDate));
    specs.components.push_back(MakeComponent(
        kinematics::COMPONENT_VOLUME_EXTENDER, kinematics::ENGINE_DEV, kVolumeExtenderID, "Laser tracker",
        "Transform.X\t0\r\nTransform.Y\t0\r\nTransform.Z\t0\r\n", kFactoryDate));
    // One row per probe, in the order of Probes(): change of Dx, of Dy and of the length. A probe
    // added there needs a row here and a value in `results`, or the loop below reads past the end
    // of both.
    const double deviations[][3] = {{0.004, -0.003, 0.011}, {0.013, -0.021, 0.032}, {-0.008, 0.017, -0.024},
                                    {0.006, 0.009, 0.015},  {0.42, -0.35, 0.61},    {0.42, -0.35, 0.61}};
    const float results[] = {0.004f, 0.007f, 0.009f, 0.006f, 0.021f, 0.021f};
    for (std::size_t index = 0; index < result.probes.size(); ++index)
        specs.components.push_back(CalibratedProbe(result.probes[index], deviations[index][0],
                                                   deviations[index][1], deviations[index][2],
                                                   results[index]));

    specs.assemblies.push_back(
        ProfileAssembly(0, "Default", Profile("Default", 10.0, 40.0, {}, kFactoryDate)));
    // Axis numbers in the keys count from 1, so Axis3 is the upper arm and Axis5 the forearm.
    // Warmth lengthens them from 610 to 610.04 and from 585 to 585.03; the "Cold" profile shortens
    // them to 609.97 and 584.98.
    specs.assemblies.push_back(ProfileAssembly(
        1, "Warm", Profile("Warm", 25.0, 40.0, {{"Axis3.D", 610.04}, {"Axis5.D", 585.03}}, kFactoryDate)));
    // Has to be taken before "Cold" is added. `specs` then goes on being filled, so the user specs
    // hold all that the factory specs hold and that profile besides.
    result.factorySpecs = kinematics::WriteSpecsBlob(specs);

    specs.assemblies.push_back(ProfileAssembly(
        2, "Cold", Profile("Cold", 0.0, 15.0, {{"Axis3.D", 609.97}, {"Axis5.D", 584.98}}, kUserDate)));
    result.userSpecs = kinematics::WriteSpecsBlob(specs);
    return result;
}

// The tracker's specs have the same form as the arm's and reuse the arm's geometry, with one
// profile and one scanner component per face.
std::vector<std::byte> MakeSimulatedTrackerSpecs()
{
    kinematics::Specs specs;
    specs.summary.SerialNumber = 70123;
    Component tracker =
        MakeComponent(kinematics::COMPONENT_ARM, kinematics::ENGINE_MATLAB_V3, 70123, "Laser tracker",
                      kinematics::ArmGeometryToVars(SimulatedArmGeometry()).ToText(), kFactoryDate);
    SetCalculation(tracker, 0.018f, kFactoryDate);
    specs.components.push_back(tracker);
    // The scanner on its 6DoF probe, once per face the tracker can see it through
    // (the face ids are the probe ids), every face with the scanner's calibration.
    for (uint64_t face = kTrackerFirstFaceID; face <= kTrackerLastFaceID; ++face) {
        // One face has the plain name; the others get their id appended, so the names stay
        // distinct.
        const std::string name =
            face == kTrackerScannerProbeID ? "BRX 33" : "BRX 33 face " + std::to_string(face);
        const SimulatedProbe scanner{face, name, "",
                                     ProbeVars({{"SensorType", "4"},
                                                {"Description", name},
                                                {"EventManagement", "4"},
                                                {"ProbeManagement", "1"},
                                                {"NumberOfReadings", "1"},
                                                {"DelayBetweenReadings", "0"},
                                                {"SerialNumber", "BRX-0002"},
                                                {"Dx", "0"},
                                                {"Dy", "0"},
                                                {"Dz", "120"},
                                                {"RX", "0"},
                                                {"RY", "0"},
                                                {"RZ", "0"}})};
        // No deviations: Dx and Dy are 0 in the nominal values already, and Dz stays 120.
        Component scannerProbe = CalibratedProbe(scanner, 0, 0, 0, 0.02f);
        // The face ids are not among those CalibratedProbe tests for, so the engine and the method
        // are set here.
        scannerProbe.properties.Engine = kinematics::ENGINE_SCANNER_PROBE;
        scannerProbe.properties.QualificationMethod = 2;
        specs.components.push_back(scannerProbe);
    }
    specs.assemblies.push_back(
        ProfileAssembly(0, "Default", Profile("Default", 10.0, 40.0, {}, kFactoryDate)));
    return kinematics::WriteSpecsBlob(specs);
}

ResultCode WriteTrackerSpecsFile(const std::filesystem::path& folder, std::string& error)
{
    std::error_code ec;
    // The result in `ec` is not looked at. If the folder is missing, the file cannot be opened and
    // the check after the write reports it.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = folder / kTrackerSpecsFileName;
    const std::vector<std::byte> blob = MakeSimulatedTrackerSpecs();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // Writing to a stream that failed to open does nothing and leaves it failed, so one check
    // afterwards covers both opening and writing.
    file.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    if (!file) {
        error = "cannot write '" + path.string() + "'";
        return kinematics::kFileAccess;
    }
    return kinematics::kOk;
}

std::vector<std::byte> ProbeMemoryBlock(const SimulatedProbe& probe)
{
    const auto* bytes = reinterpret_cast<const std::byte*>(probe.varsBlock.data());
    std::vector<std::byte> block(bytes, bytes + probe.varsBlock.size());
    // Rounds the size up to a multiple of 32 and fills with zeros: 100 bytes become 128, 64 stay
    // 64, and an empty text gives an empty block.
    block.resize((block.size() + 31) / 32 * 32, std::byte{0});
    return block;
}

ResultCode WriteSpecsFiles(const SimulatedArmSpecs& specs, const std::filesystem::path& folder,
                           std::string& error)
{
    std::error_code ec;
    // Creates `folder` on the way to its "Probes" folder, so the two specs files have a place to
    // go as well.
    std::filesystem::create_directories(folder / "Probes", ec);
    if (ec) {
        error = "cannot create '" + (folder / "Probes").string() + "': " + ec.message();
        return kinematics::kFileAccess;
    }
    // Replaces an existing file and copies the data byte for byte, as binary mode leaves line ends
    // alone. On failure it sets `error` itself, so its callers only return the code.
    const auto write = [&](const std::filesystem::path& path, const void* data, std::size_t size) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file) error = "cannot write '" + path.string() + "'";
        return static_cast<bool>(file);
    };
    // Stops at the first file that fails; those written before it remain.
    if (!write(folder / "Factory.sb", specs.factorySpecs.data(), specs.factorySpecs.size()) ||
        !write(folder / "User.sb", specs.userSpecs.data(), specs.userSpecs.size()))
        return kinematics::kFileAccess;
    for (const SimulatedProbe& probe : specs.probes) {
        if (probe.templateFileName.empty()) continue;
        // The template is the probe's nominal text without the zero padding of ProbeMemoryBlock.
        if (!write(folder / "Probes" / probe.templateFileName, probe.varsBlock.data(),
                   probe.varsBlock.size()))
            return kinematics::kFileAccess;
    }
    return kinematics::kOk;
}

}  // namespace sim::specs
