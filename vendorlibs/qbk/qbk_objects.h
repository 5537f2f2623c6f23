#pragma once
// The face of the tracker object library (the project's own stand-in, built as a
// shared library and loaded by absolute path). Objects are reference counted and
// answer interface queries by identifier; a call returns an HRESULT-style code,
// values come back through out parameters, and an object handed out carries one
// reference that the caller releases. Each method's comment gives its slot: its
// position in the interface's table counting the three IUnknown and four dispatch
// members, so slot 7 is an interface's first own member.

#include <cstdint>
#include <string>

namespace qbk {

using HResult = int32_t;
inline constexpr HResult S_Ok = 0;
inline constexpr HResult E_NoInterface = static_cast<HResult>(0x80004002);
inline constexpr HResult E_Pointer = static_cast<HResult>(0x80004003);
inline constexpr HResult E_Fail = static_cast<HResult>(0x80004005);
inline constexpr HResult E_InvalidArg = static_cast<HResult>(0x80070057);
inline constexpr HResult DISP_E_MemberNotFound = static_cast<HResult>(0x80020003);
inline bool Failed(HResult hr)
{
    return hr < 0;
}

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    bool operator==(const Guid&) const = default;
};

class IUnknown {
public:
    virtual HResult QueryInterface(const Guid& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// A double value object (slot 7: the value).
class IValue : public IUnknown {
public:
    virtual HResult get_Value(double* value) = 0;  // slot 7

protected:
    ~IValue() = default;
};

// A measured position: three value objects.
class IPosition : public IUnknown {
public:
    virtual HResult get_X(IValue** value) = 0;  // slot 7
    virtual HResult get_Y(IValue** value) = 0;  // slot 8
    virtual HResult get_Z(IValue** value) = 0;  // slot 9

protected:
    ~IPosition() = default;
};

// A measured rotation as a quaternion of value objects.
class IRotation : public IUnknown {
public:
    virtual HResult get_W(IValue** value) = 0;  // slot 8
    virtual HResult get_X(IValue** value) = 0;  // slot 9
    virtual HResult get_Y(IValue** value) = 0;  // slot 10
    virtual HResult get_Z(IValue** value) = 0;  // slot 11

protected:
    ~IRotation() = default;
};

// What the tracker says about one measurement.
class IMeasurementInfo : public IUnknown {
public:
    virtual HResult get_Flags(uint32_t* flags) = 0;            // slot 8
    virtual HResult get_ProbeFaceId(int32_t* face) = 0;        // slot 11
    virtual HResult get_Auxiliary(uint32_t* word) = 0;         // slot 13
    virtual HResult get_LedsUsed(uint32_t* count) = 0;         // slot 14
    virtual HResult get_FirstMeasurement(int16_t* first) = 0;  // slot 15, VARIANT_BOOL

protected:
    ~IMeasurementInfo() = default;
};

// A position measurement (a live one, or a stationary one).
class IPositionMeasurement : public IUnknown {
public:
    virtual HResult get_TimeStamp(double* date) = 0;         // slot 7, OLE date
    virtual HResult get_Environment1(IValue** value) = 0;    // slot 8
    virtual HResult get_Environment3(IValue** value) = 0;    // slot 9
    virtual HResult get_Environment2(IValue** value) = 0;    // slot 10
    virtual HResult get_Position(IPosition** position) = 0;  // slot 13
    virtual HResult get_Info(IMeasurementInfo** info) = 0;   // slot 14

protected:
    ~IPositionMeasurement() = default;
};

// The orientation part of a six-degree-of-freedom measurement.
class IPoseMeasurement : public IUnknown {
public:
    virtual HResult get_Rotation(IRotation** rotation) = 0;  // slot 14

protected:
    ~IPoseMeasurement() = default;
};

// The orientation part of a stationary six-degree-of-freedom measurement, with its own information.
class IStationaryPoseMeasurement : public IPoseMeasurement {
public:
    virtual HResult get_Info(IMeasurementInfo** info) = 0;  // slot 15

protected:
    ~IStationaryPoseMeasurement() = default;
};

// Texts come back into a caller's string: the stand-in is built with the program's
// own C++ library, so a string crosses the boundary as it is.

// The information that comes with a disconnection or a measurement event.
class IInformation : public IUnknown {
public:
    virtual HResult get_Number(int32_t* number) = 0;           // slot 7
    virtual HResult get_SecondText(std::u16string* text) = 0;  // slot 8
    virtual HResult get_FirstText(std::u16string* text) = 0;   // slot 9

protected:
    ~IInformation() = default;
};

// A message of the tracker: information, warning or error.
class IMessage : public IUnknown {
public:
    virtual HResult get_FirstText(std::u16string* text) = 0;   // slot 7
    virtual HResult get_SecondText(std::u16string* text) = 0;  // slot 8
    virtual HResult get_Number(int32_t* number) = 0;           // slot 10

protected:
    ~IMessage() = default;
};

// A measurement collection of a measurement event.
class IMeasurementCollection : public IUnknown {
public:
    virtual HResult get_Count(int32_t* count) = 0;                 // slot 7
    virtual HResult get_Item(int32_t index, IUnknown** item) = 0;  // slot 8

protected:
    ~IMeasurementCollection() = default;
};

// The connection object, the library's entry: it connects to a tracker by address.
class IConnection : public IUnknown {
public:
    virtual HResult Connect(const std::u16string& address, IUnknown** tracker) = 0;  // slot 7

protected:
    ~IConnection() = default;
};

// The tracker's measurement units.
class IUnits : public IUnknown {
public:
    virtual HResult put_Unit8(int32_t value) = 0;   // slot 8
    virtual HResult put_Unit10(int32_t value) = 0;  // slot 10
    virtual HResult put_Unit12(int32_t value) = 0;  // slot 12
    virtual HResult put_Unit14(int32_t value) = 0;  // slot 14
    virtual HResult put_Unit16(int32_t value) = 0;  // slot 16
    virtual HResult put_Unit18(int32_t value) = 0;  // slot 18
    virtual HResult put_Unit20(int32_t value) = 0;  // slot 20

protected:
    ~IUnits() = default;
};

// The tracker's settings.
class ISettings : public IUnknown {
public:
    virtual HResult get_Units(IUnknown** units) = 0;   // slot 7
    virtual HResult put_Setting9(int32_t value) = 0;   // slot 9
    virtual HResult put_Setting11(int32_t value) = 0;  // slot 11

protected:
    ~ISettings() = default;
};

// A list of objects: its count and an item by 0-based index.
class ICollection : public IUnknown {
public:
    virtual HResult get_Count(int32_t* count) = 0;                 // slot 7
    virtual HResult get_Item(int32_t index, IUnknown** item) = 0;  // slot 8

protected:
    ~ICollection() = default;
};

// One reason why the tracker cannot measure yet.
class IPrecondition : public IUnknown {
public:
    virtual HResult get_Number(int32_t* number) = 0;           // slot 7
    virtual HResult get_ThirdText(std::u16string* text) = 0;   // slot 8
    virtual HResult get_FirstText(std::u16string* text) = 0;   // slot 9
    virtual HResult get_SecondText(std::u16string* text) = 0;  // slot 10

protected:
    ~IPrecondition() = default;
};

// Whether the tracker can measure, and why not.
class IMeasurementStatus : public IUnknown {
public:
    virtual HResult get_Value(int32_t* status) = 0;                // slot 7
    virtual HResult get_Preconditions(IUnknown** collection) = 0;  // slot 9

protected:
    ~IMeasurementStatus() = default;
};

// The tracker's measurement object.
class IMeasurement : public IUnknown {
public:
    virtual HResult get_ProfileCollection(IUnknown** profiles) = 0;  // slot 8
    virtual HResult get_Status(IUnknown** status) = 0;               // slot 9
    virtual HResult StartMeasurement() = 0;                          // slot 10
    virtual HResult StopMeasurement() = 0;                           // slot 11
    virtual HResult MeasureStationary(IUnknown** measurement) = 0;   // slot 12

protected:
    ~IMeasurement() = default;
};

// The weather station: three value objects.
class IMeteoStation : public IUnknown {
public:
    virtual HResult get_Value1(IUnknown** value) = 0;  // slot 9
    virtual HResult get_Value2(IUnknown** value) = 0;  // slot 10
    virtual HResult get_Value3(IUnknown** value) = 0;  // slot 11

protected:
    ~IMeteoStation() = default;
};

// The tracker's targets.
class ITargetCollection : public IUnknown {
public:
    virtual HResult get_Count(int32_t* count) = 0;                   // slot 7
    virtual HResult get_Item(int32_t index, IUnknown** target) = 0;  // slot 8
    virtual HResult get_Selected(IUnknown** target) = 0;             // slot 9
    virtual HResult get_Preselected(IUnknown** target) = 0;          // slot 10

protected:
    ~ITargetCollection() = default;
};

// The tracker's compensation.
class ICompensation : public IUnknown {
public:
    virtual HResult get_SecondText(std::u16string* text) = 0;  // slot 7
    virtual HResult get_ThirdText(std::u16string* text) = 0;   // slot 8
    virtual HResult get_Number(double* number) = 0;            // slot 9
    virtual HResult get_FirstText(std::u16string* text) = 0;   // slot 10

protected:
    ~ICompensation() = default;
};

class ICompensationHolder : public IUnknown {
public:
    virtual HResult get_Compensation(IUnknown** compensation) = 0;  // slot 9

protected:
    ~ICompensationHolder() = default;
};

// The tracker's overview camera and its dialog.
class IOverviewCamera : public IUnknown {
public:
    virtual HResult get_CameraDialog(IUnknown** dialog) = 0;  // slot 12

protected:
    ~IOverviewCamera() = default;
};

class ICameraDialog : public IUnknown {
public:
    virtual HResult Show() = 0;  // slot 8

protected:
    ~ICameraDialog() = default;
};

// The search for a reflector the tracker lost.
class IReflectorSearch : public IUnknown {
public:
    virtual HResult Search() = 0;  // slot 13

protected:
    ~IReflectorSearch() = default;
};

// The holder of the Relatch setting, an on/off switch (IID_StableProbingSwitch).
class IRelatchHolder : public IUnknown {
public:
    virtual HResult get_Setting(IUnknown** setting) = 0;  // slot 7

protected:
    ~IRelatchHolder() = default;
};

// The tracker object.
class ITracker : public IUnknown {
public:
    virtual HResult get_Name(std::u16string* text) = 0;               // slot 7
    virtual HResult get_ProductName(std::u16string* text) = 0;        // slot 8
    virtual HResult get_Comment(std::u16string* text) = 0;            // slot 9
    virtual HResult get_SerialNumber(std::u16string* text) = 0;       // slot 11
    virtual HResult get_InstalledFirmware(std::u16string* text) = 0;  // slot 12
    virtual HResult get_Settings(IUnknown** settings) = 0;            // slot 14
    virtual HResult get_MeteoStation(IUnknown** station) = 0;         // slot 16
    virtual HResult get_Measurement(IUnknown** measurement) = 0;      // slot 17
    virtual HResult get_OverviewCamera(IUnknown** camera) = 0;        // slot 18
    virtual HResult get_ReflectorSearch(IUnknown** search) = 0;       // slot 19
    virtual HResult get_TargetCollection(IUnknown** targets) = 0;     // slot 20
    virtual HResult get_TriggerCollection(IUnknown** triggers) = 0;   // slot 21
    virtual HResult get_CompensationHolder(IUnknown** holder) = 0;    // slot 22
    virtual HResult get_RelatchHolder(IUnknown** holder) = 0;         // slot 25
    virtual HResult Initialize() = 0;                                 // slot 27
    virtual HResult Disconnect() = 0;                                 // slot 39

protected:
    ~ITracker() = default;
};

// What happened to a probe button.
class IButtonEventInfo : public IUnknown {
public:
    virtual HResult get_Button(int32_t* button) = 0;      // slot 7: 0 to 3
    virtual HResult get_ButtonEvent(int32_t* event) = 0;  // slot 8: 0 none, 1 up, 2 down, 3 double-click

protected:
    ~IButtonEventInfo() = default;
};

// Triggered measurements and stable probing of the tracker-mounted scanner and
// the reflectors.

// One pose of the tracker-mounted scanner, measured at a scanner trigger: two
// angles in radians and a distance, and the orientation as a quaternion.
class ITriggeredMeasurement : public IUnknown {
public:
    virtual HResult get_TimeStamp(double* date) = 0;        // slot 7, OLE date
    virtual HResult get_Angle1(double* alpha) = 0;          // slot 9
    virtual HResult get_Angle2(double* beta) = 0;           // slot 10
    virtual HResult get_Distance(double* distance) = 0;     // slot 11
    virtual HResult get_QuaternionW(double* w) = 0;         // slot 12
    virtual HResult get_QuaternionX(double* x) = 0;         // slot 13
    virtual HResult get_QuaternionY(double* y) = 0;         // slot 14
    virtual HResult get_QuaternionZ(double* z) = 0;         // slot 15
    virtual HResult get_Info(IMeasurementInfo** info) = 0;  // slot 16

protected:
    ~ITriggeredMeasurement() = default;
};

// The measurement profiles (IID_ProfileCollection): the selected one answers the
// interface of its kind.
class IMeasurementProfileCollection : public ICollection {
public:
    virtual HResult get_Selected(IUnknown** profile) = 0;  // slot 9

protected:
    ~IMeasurementProfileCollection() = default;
};

// The switch of stable probing: the tracker measures when a reflector stands still.
class IStableProbingSwitch : public IUnknown {
public:
    virtual HResult get_On(int16_t* on) = 0;  // slot 7, VARIANT_BOOL
    virtual HResult put_On(int16_t on) = 0;   // slot 8

protected:
    ~IStableProbingSwitch() = default;
};

class IStableProbingTrigger : public IUnknown {
public:
    virtual HResult get_Switch(IUnknown** on) = 0;  // slot 7

protected:
    ~IStableProbingTrigger() = default;
};

inline constexpr Guid IID_TriggeredMeasurement{
    0x66476660, 0xDFEA, 0x4C27, {0x80, 0xB1, 0x8A, 0xE7, 0x2C, 0x9C, 0x29, 0x6E}};
inline constexpr Guid IID_StationaryProfile{
    0xB8713532, 0x5F32, 0x4439, {0xB9, 0xCD, 0x6F, 0x2E, 0x79, 0xE3, 0x77, 0x37}};
inline constexpr Guid IID_ContinuousTimeProfile{
    0x95BBE934, 0x1DD1, 0x4CD7, {0x96, 0x8E, 0xA3, 0x48, 0x23, 0xC2, 0xBB, 0xB4}};
inline constexpr Guid IID_ContinuousDistanceProfile{
    0xCF6740A2, 0x7AC8, 0x4CF4, {0xAC, 0x5E, 0x2A, 0x82, 0x53, 0x51, 0x57, 0x72}};
inline constexpr Guid IID_OverviewCamera{
    0xFB7A8D4C, 0xCA02, 0x444D, {0xA2, 0xF0, 0xBF, 0xFD, 0x7E, 0xCB, 0x52, 0xFF}};
inline constexpr Guid IID_CameraDialog{
    0x5564E3F1, 0x0C70, 0x4554, {0x84, 0x29, 0xF3, 0xE1, 0x9E, 0x64, 0xF0, 0xA6}};
inline constexpr Guid IID_ReflectorSearch{
    0x0D8EB859, 0x3C00, 0x4457, {0xAF, 0x7F, 0xE0, 0xE9, 0xE8, 0x13, 0x39, 0xFF}};
inline constexpr Guid IID_RelatchHolder{
    0x5BEB1FAD, 0x5007, 0x4966, {0xA6, 0x29, 0x5A, 0xD2, 0x2C, 0xCF, 0x64, 0x5A}};
inline constexpr Guid IID_StableProbingSwitch{
    0x91E0E628, 0xBE85, 0x4E7C, {0x99, 0xC1, 0x9A, 0x51, 0x0D, 0xB2, 0x01, 0x34}};

// One argument of an event, passed by value.
struct EventArg {
    enum Kind : uint32_t { Object, Int32, Double } kind;
    IUnknown* object;  // may be null
    int32_t i32;
    double f64;
};

// What an event source calls: the event with dispatch id `dispId` (counted from 1
// in the event interface's order) and its arguments in order.
class IEventSink : public IUnknown {
public:
    virtual HResult Invoke(int32_t dispId, const EventArg* args, uint32_t count) = 0;

protected:
    ~IEventSink() = default;
};

// An object that raises events: a sink connects for one event interface and gets
// a cookie; the source holds a reference to each connected sink until it disconnects.
class IEventSource : public IUnknown {
public:
    virtual HResult Advise(const Guid& eventIid, IEventSink* sink, uint32_t* cookie) = 0;
    virtual HResult Unadvise(const Guid& eventIid, uint32_t cookie) = 0;

protected:
    ~IEventSource() = default;
};

// Targets: one target the tracker knows, and what a target of each kind answers.
class ITarget : public IUnknown {
public:
    virtual HResult get_Name(std::u16string* text) = 0;   // slot 7
    virtual HResult get_Text(std::u16string* text) = 0;   // slot 8
    virtual HResult get_Text2(std::u16string* text) = 0;  // slot 9
    virtual HResult get_Value(double* value) = 0;         // slot 10
    virtual HResult get_Guid(std::u16string* text) = 0;   // slot 11

protected:
    ~ITarget() = default;
};

class IReflector : public IUnknown {
public:
    virtual HResult get_Value1(IUnknown** value) = 0;  // slot 13
    virtual HResult get_Value2(IUnknown** value) = 0;  // slot 14
    virtual HResult Select() = 0;                      // slot 15: the tracker follows this reflector

protected:
    ~IReflector() = default;
};

// The interface of either tracker probe kind and of the tracker-mounted scanner.
class IProbeTarget : public IUnknown {
public:
    virtual HResult get_NumberText(std::u16string* text) = 0;       // slot 14
    virtual HResult get_Identification(IUnknown** object) = 0;      // slot 16
    virtual HResult get_TipCollection(IUnknown** collection) = 0;   // slot 17
    virtual HResult get_FaceCollection(IUnknown** collection) = 0;  // slot 18

protected:
    ~IProbeTarget() = default;
};

class IIdentification : public IUnknown {
public:
    virtual HResult get_Identifier(int32_t* id) = 0;  // slot 7

protected:
    ~IIdentification() = default;
};

// A tip or face collection: its selected element.
class ISelectedElement : public IUnknown {
public:
    virtual HResult get_Selected(IUnknown** element) = 0;  // slot 9

protected:
    ~ISelectedElement() = default;
};

class IFace : public IUnknown {
public:
    virtual HResult get_Value(double* value) = 0;               // slot 10
    virtual HResult get_Text(std::u16string* text) = 0;         // slot 11
    virtual HResult get_Identification(IUnknown** object) = 0;  // slot 12

protected:
    ~IFace() = default;
};

class ITip : public IUnknown {
public:
    virtual HResult get_Identifier(std::u16string* text) = 0;  // slot 7
    virtual HResult get_Text4(std::u16string* text) = 0;       // slot 9
    virtual HResult get_Name(std::u16string* text) = 0;        // slot 11
    virtual HResult get_Text(std::u16string* text) = 0;        // slot 12
    virtual HResult get_Text3(std::u16string* text) = 0;       // slot 13
    virtual HResult get_Value(double* value) = 0;              // slot 14
    virtual HResult get_Value2(IUnknown** value) = 0;          // slot 18
    virtual HResult get_Diameter(IUnknown** value) = 0;        // slot 23
    virtual HResult get_Kind(int32_t* kind) = 0;               // slot 26

protected:
    ~ITip() = default;
};

inline constexpr Guid IID_Target{
    0xF7870B5C, 0xFAA7, 0x40C3, {0x88, 0x2B, 0xFE, 0xA3, 0xEB, 0x84, 0x6C, 0x54}};
inline constexpr Guid IID_Reflector{
    0x123F643C, 0xA54C, 0x494E, {0x83, 0x23, 0xC9, 0x7A, 0x72, 0x78, 0xB2, 0x46}};
inline constexpr Guid IID_TargetValue{
    0x194D36FC, 0x0D5B, 0x48BA, {0x98, 0x87, 0xBB, 0xEA, 0x51, 0x05, 0x49, 0xD5}};
inline constexpr Guid IID_ProbeSecondKind{
    0xC6D687F2, 0x063F, 0x43CD, {0x94, 0x74, 0xFB, 0x0E, 0xE8, 0xB4, 0x87, 0x4E}};
inline constexpr Guid IID_ProbeFirstKind{
    0x41AEFFB4, 0x7364, 0x4075, {0x94, 0xD2, 0x6E, 0x57, 0x27, 0xAC, 0x6E, 0x77}};
inline constexpr Guid IID_ScannerTarget{
    0xFBD9892E, 0x4B1D, 0x49D7, {0xAF, 0xEE, 0xA4, 0x48, 0xBE, 0xF0, 0x1A, 0x1A}};
inline constexpr Guid IID_Identification{
    0xAC60B1E4, 0xF324, 0x48C5, {0xAB, 0x2D, 0xAF, 0x41, 0xA9, 0x4C, 0x94, 0x02}};
inline constexpr Guid IID_TipCollection{
    0x542EDE51, 0xFD78, 0x448E, {0xA8, 0x90, 0xD0, 0x4D, 0xA9, 0xB1, 0x74, 0x3D}};
inline constexpr Guid IID_FaceCollection{
    0x93508599, 0xB4A5, 0x43E9, {0x9A, 0x28, 0xB4, 0xCC, 0x17, 0x1D, 0x54, 0x9A}};
inline constexpr Guid IID_Face{0xC8524EC1, 0x58A8, 0x4BC0, {0x8A, 0x42, 0x7B, 0xB9, 0x8C, 0xFD, 0x4E, 0x86}};
inline constexpr Guid IID_Tip{0x4793FBED, 0xD91D, 0x4BCD, {0xB4, 0x11, 0xAE, 0xE3, 0x9C, 0xFC, 0xE9, 0xA6}};

// Interface identifiers.
inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_MeasurementPosition{
    0xAE4D4E75, 0xC5A1, 0x4FF3, {0x84, 0xFC, 0x9F, 0x7A, 0xA3, 0xC9, 0xD5, 0x06}};
inline constexpr Guid IID_MeasurementPose{
    0xC73A5156, 0x3D74, 0x4BA8, {0x96, 0x9F, 0x03, 0x2E, 0x04, 0x52, 0x3B, 0x80}};
inline constexpr Guid IID_StationaryPosition{
    0xDF93EE33, 0xA2B7, 0x4816, {0x80, 0x31, 0xDF, 0x38, 0x33, 0xB5, 0x89, 0xA7}};
inline constexpr Guid IID_StationaryPose{
    0x3B3AB613, 0x0289, 0x414C, {0xAB, 0x45, 0x84, 0xC1, 0x12, 0x56, 0xB1, 0x6E}};
inline constexpr Guid IID_Position{
    0x8B6EAB25, 0x65B9, 0x4FBB, {0xB3, 0x36, 0x5F, 0xCB, 0x7B, 0x63, 0xB0, 0x5C}};
inline constexpr Guid IID_StationaryPositionValue{
    0x9F542033, 0x8845, 0x469F, {0xB1, 0x56, 0xC6, 0xB4, 0x00, 0x00, 0x7C, 0x4B}};
inline constexpr Guid IID_Rotation{
    0x06DA05E0, 0x346E, 0x4D67, {0x98, 0x01, 0xBC, 0xC7, 0x5E, 0xAA, 0xCB, 0x78}};
inline constexpr Guid IID_StationaryRotation{
    0xE1D076A8, 0x8B46, 0x4C78, {0x8F, 0xA1, 0x77, 0xB0, 0x2C, 0xDC, 0x1B, 0x2C}};
inline constexpr Guid IID_Value{0xBE3B4085, 0xF7C1, 0x4478, {0x9B, 0x06, 0x84, 0x6D, 0x4C, 0x51, 0x11, 0x9D}};
inline constexpr Guid IID_RotationValue{
    0xF10A8403, 0x561F, 0x4297, {0x80, 0xBB, 0x14, 0xF1, 0xB7, 0x80, 0x56, 0x83}};
inline constexpr Guid IID_MeasurementInfo{
    0x5AAF7A52, 0xAB7D, 0x4BE5, {0xAE, 0xC3, 0x15, 0x1D, 0xBC, 0x93, 0x3F, 0xB4}};

inline constexpr Guid IID_EventSource{
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_ErrorMessage{
    0x39D5FC15, 0xFC71, 0x4367, {0x81, 0x26, 0xEF, 0x30, 0xE5, 0xA5, 0xA1, 0xF0}};
inline constexpr Guid IID_WarningMessage{
    0xCFC11125, 0xBF64, 0x4AD5, {0x8B, 0xCF, 0x14, 0xD9, 0x8F, 0xA2, 0x24, 0x7C}};
inline constexpr Guid IID_InformationMessage{
    0xBAAE14F6, 0x96B7, 0x4AA2, {0x94, 0x73, 0x66, 0x24, 0xD3, 0x3C, 0x8A, 0x4E}};
inline constexpr Guid IID_Information{
    0xC0F1C844, 0x8DA2, 0x4EC3, {0x84, 0xAE, 0xD6, 0xC5, 0xC0, 0x04, 0xC9, 0x54}};
inline constexpr Guid IID_MeasurementCollection{
    0xB2E33C6F, 0x0304, 0x4B3E, {0x87, 0xD9, 0x8A, 0x3B, 0x0F, 0x7C, 0x26, 0xDB}};
inline constexpr Guid DIID_TrackerEvents{
    0xEDA3EBBB, 0xB143, 0x453A, {0x9E, 0x2A, 0x49, 0xCF, 0xD3, 0x89, 0x49, 0x79}};
inline constexpr Guid DIID_MeasurementEvents{
    0x86480974, 0xFEF7, 0x418F, {0xBE, 0x1E, 0x6A, 0xDD, 0x64, 0xE5, 0x82, 0x11}};
inline constexpr Guid DIID_MeasurementStatusEvents{
    0xE873FC31, 0x8FAC, 0x4B80, {0x94, 0x3C, 0x7D, 0x20, 0xA6, 0xB8, 0x8D, 0x49}};
inline constexpr Guid DIID_MeteoStationEvents{
    0xA4F60B23, 0xD741, 0x455D, {0x8E, 0x55, 0x8A, 0x48, 0xD0, 0xA4, 0xF4, 0x34}};

inline constexpr Guid IID_Connection{
    0x374D9561, 0x9826, 0x43E7, {0x8B, 0x19, 0xF2, 0xC4, 0xDD, 0xDA, 0x0A, 0x23}};
inline constexpr Guid IID_Tracker{
    0xDB97F548, 0xE91E, 0x4214, {0x94, 0x40, 0x19, 0x56, 0x66, 0xFA, 0x0A, 0xF9}};
inline constexpr Guid IID_Settings{
    0x98F2C62C, 0xF588, 0x4AFC, {0x94, 0xD8, 0xBE, 0xD9, 0xB0, 0xE7, 0x60, 0x40}};
inline constexpr Guid IID_Units{0x02EDAF0B, 0x1C27, 0x4D22, {0x87, 0x16, 0x48, 0x92, 0x2D, 0x4B, 0xA2, 0xD1}};
inline constexpr Guid IID_Measurement{
    0x845DD079, 0xFAEA, 0x4AF5, {0xBC, 0x6F, 0xAC, 0xC6, 0xE2, 0x51, 0x3B, 0x2B}};
inline constexpr Guid IID_MeasurementStatus{
    0x8BC54B7F, 0xC51C, 0x4BA8, {0x99, 0xCF, 0xC4, 0xF9, 0x02, 0x60, 0x40, 0xA3}};
inline constexpr Guid IID_MeteoStation{
    0x6ACD9435, 0x4659, 0x43FC, {0xBE, 0xFC, 0x8C, 0x17, 0x8B, 0xC5, 0xD7, 0x26}};
inline constexpr Guid IID_MeteoValue{
    0x6149CE47, 0x878E, 0x4268, {0xA6, 0x04, 0xE5, 0x2E, 0xCD, 0x5D, 0x33, 0x80}};
inline constexpr Guid IID_TargetCollection{
    0x8577E078, 0x7AEC, 0x4171, {0xBA, 0xAA, 0x5D, 0xE1, 0x64, 0x23, 0x38, 0x91}};
inline constexpr Guid IID_TriggerCollection{
    0x764D67EF, 0xF179, 0x47E7, {0xB1, 0x0B, 0x30, 0xBC, 0xE3, 0xA1, 0x7F, 0x96}};
inline constexpr Guid IID_ProbeButtonTrigger{
    0xB16020E7, 0x2376, 0x4241, {0x99, 0x13, 0x9B, 0xE2, 0x66, 0x5C, 0x49, 0x85}};
inline constexpr Guid IID_StableProbingTrigger{
    0xCFEAA548, 0xECB5, 0x4CCA, {0x92, 0x60, 0x83, 0x3D, 0xAB, 0xA1, 0x2F, 0x23}};
inline constexpr Guid IID_CompensationHolder{
    0x0F20CF98, 0xE17D, 0x46A8, {0xAC, 0xB7, 0x0C, 0xD7, 0x72, 0xA3, 0x37, 0xB3}};
inline constexpr Guid IID_Compensation{
    0xB5F4C2B1, 0xA5EC, 0x4D76, {0xA6, 0x4E, 0xDF, 0x3F, 0xC8, 0xFF, 0x39, 0xF1}};
inline constexpr Guid IID_PreconditionCollection{
    0xF52111C9, 0x8B4A, 0x433D, {0x8D, 0x2A, 0xF5, 0xDD, 0x62, 0xD2, 0x6A, 0xA1}};
inline constexpr Guid IID_Precondition{
    0x1C72AEB4, 0xE5AE, 0x4742, {0x98, 0x4F, 0x6D, 0xD3, 0x26, 0x64, 0x8D, 0xA6}};
inline constexpr Guid IID_ButtonEventInfo{
    0x88EBE85A, 0x9988, 0x4824, {0x89, 0x7F, 0x1D, 0x3C, 0xEF, 0xAA, 0xE4, 0xC0}};
inline constexpr Guid IID_SingleMeasurement{
    0x79D6C298, 0xB09B, 0x4E8A, {0xA4, 0x6D, 0x22, 0xAD, 0x33, 0x8B, 0x82, 0x55}};
inline constexpr Guid IID_TriggeredMeasurementCollection{
    0xC46428E0, 0x376A, 0x4086, {0xBB, 0xFD, 0xDB, 0x0A, 0x96, 0xFD, 0x47, 0xB9}};
inline constexpr Guid DIID_TargetCollectionEvents{
    0x6BAF00F8, 0xB2BB, 0x4668, {0xBC, 0xF1, 0x2E, 0xD7, 0xD4, 0x5A, 0x23, 0xD9}};
inline constexpr Guid DIID_PreconditionCollectionEvents{
    0x133AC4C1, 0xADB3, 0x48BB, {0x93, 0x3A, 0x40, 0x06, 0xDA, 0xE1, 0x5B, 0x66}};
inline constexpr Guid DIID_TipCollectionEvents{
    0x1BE89E16, 0x9C6D, 0x4B89, {0x86, 0xC6, 0xF1, 0xE7, 0xA6, 0xB6, 0xAF, 0xA1}};
inline constexpr Guid DIID_ProbeFaceCollectionEvents{
    0xBC60CC93, 0x40DC, 0x4A1B, {0xB8, 0xCF, 0x76, 0xC2, 0xDB, 0x2A, 0x47, 0xFC}};
inline constexpr Guid DIID_CustomTriggerProfileEvents{
    0x27C1DA08, 0x0F56, 0x4926, {0xA1, 0x0E, 0x8C, 0xE4, 0xE6, 0xAB, 0x34, 0x60}};
inline constexpr Guid DIID_TriggerCollectionEvents{
    0xC91D36B2, 0x7AD4, 0x4F15, {0x94, 0x81, 0x34, 0x6D, 0x82, 0xAE, 0x58, 0x82}};

}  // namespace qbk
