#pragma once
// CMXAPIReceive: the receive interface of the tracker-server protocol, one handler
// per packet type and one per command answer. The handlers of this class do
// nothing; a link overrides those it needs.
// ReceiveData is the default dispatch. Before it calls a handler it checks the
// packet against every size and count the handler relies on: the size field
// against the bytes read, the header of the type, each fixed part that is read
// or copied, and the number of points or items against the packet's length. A
// packet that fails a check is refused (logged as an error, false returned)
// without a call; the stream stays in step, as the whole packet was read. Longer
// packets than needed are accepted (a server may add fields).
// Answers with a non-zero status reach only OnCommandAnswer. Per-command handlers
// get the answer's values after the status: decoded for the answers the link
// reads, as bytes for the others. Handlers run on the thread that read the packet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "trackerlink/mx_packet.h"

// Answer to MX_C_GetSystemStatus: nine values.
struct sMXSystemStatus {
    int32_t lValue1 = 0;
    int32_t lInitializationState = 0;  // 5: the tracker needs no initialisation
    int32_t lLaserState = 0;           // 2 warming up, 3 ready
    int32_t lValue4 = 0;
    int64_t llValue5 = 0;
    int32_t lValue6 = 0;
    int32_t lEnvironmentState = 0;  // 2: the tracker's environment values are good
    int32_t lValue8 = 0;
    int32_t lValue9 = 0;
};

struct sMXEnvironment {
    double dTemperature = 0;  // degrees Celsius
    double dPressure = 0;     // mbar
    double dHumidity = 0;     // percent relative humidity
};

// One item of the answer to MX_C_GetReflectors (one packet per item).
struct sMXReflectorItem {
    int32_t lTotal = 0;  // items of the whole list
    int32_t lId = 0;
    int32_t lType = 0;
    double dValue = 0;
    std::string sName;  // 32 wide characters on the wire
};

// One item of the answer to MX_C_GetTipAdapters: the list total and the item's
// values (answer bytes 20 to the end).
struct sMXTipAdapterItem {
    int32_t lTotal = 0;
    std::vector<std::byte> values;
};

// Answer to MX_C_GetMeasurementProbeInfo: 14 values, the eleventh a byte.
struct sMXProbeInfo {
    std::array<int32_t, 14> values{};
    int32_t Kind() const { return values[3]; }
};

// The per-command handlers whose answers the system does not read, as
// X(command id, handler). Command 140 has two handlers (declared apart).
// clang-format off
#define KELT_MX_PLAIN_ANSWERS(X) \
    X(0, OnCommand0Answer) X(2, OnCommand2Answer) X(3, OnCommand3Answer) X(4, OnCommand4Answer) \
    X(5, OnSetUnitsAnswer) X(6, OnCommand6Answer) X(7, OnInitializeAnswer) X(8, OnCommand8Answer) \
    X(9, OnCommand9Answer) X(10, OnCommand10Answer) X(11, OnCommand11Answer) X(12, OnCommand12Answer) \
    X(13, OnCommand13Answer) X(14, OnCommand14Answer) X(15, OnCommand15Answer) X(16, OnCommand16Answer) \
    X(17, OnCommand17Answer) X(18, OnCommand18Answer) X(19, OnCommand19Answer) \
    X(20, OnSetEnvironmentParamsAnswer) X(22, OnCommand22Answer) X(23, OnCommand23Answer) \
    X(24, OnSetMeasurementModeAnswer) X(25, OnCommand25Answer) X(26, OnSetCoordinateSystemTypeAnswer) \
    X(27, OnCommand27Answer) X(28, OnSetStationaryModeParamsAnswer) X(29, OnCommand29Answer) \
    X(30, OnCommand30Answer) X(31, OnCommand31Answer) X(32, OnCommand32Answer) X(33, OnCommand33Answer) \
    X(34, OnCommand34Answer) X(35, OnCommand35Answer) X(36, OnCommand36Answer) X(37, OnCommand37Answer) \
    X(38, OnCommand38Answer) X(39, OnCommand39Answer) X(40, OnCommand40Answer) X(43, OnCommand43Answer) \
    X(44, OnCommand44Answer) X(45, OnCommand45Answer) X(46, OnCommand46Answer) \
    X(47, OnSetSystemSettingsAnswer) X(49, OnStartMeasurementAnswer) X(51, OnCommand51Answer) \
    X(52, OnStopMeasurementAnswer) X(53, OnCommand53Answer) X(54, OnCommand54Answer) \
    X(55, OnCommand55Answer) X(56, OnCommand56Answer) X(57, OnCommand57Answer) X(58, OnCommand58Answer) \
    X(59, OnCommand59Answer) X(60, OnCommand60Answer) X(61, OnCommand61Answer) X(62, OnCommand62Answer) \
    X(63, OnCommand63Answer) X(65, OnCommand65Answer) X(66, OnCommand66Answer) X(67, OnCommand67Answer) \
    X(68, OnCommand68Answer) X(69, OnCommand69Answer) X(70, OnCommand70Answer) X(71, OnCommand71Answer) \
    X(72, OnCommand72Answer) X(73, OnCommand73Answer) X(74, OnCommand74Answer) X(75, OnCommand75Answer) \
    X(76, OnCommand76Answer) X(77, OnCommand77Answer) X(78, OnCommand78Answer) X(79, OnCommand79Answer) \
    X(80, OnCommand80Answer) X(81, OnCommand81Answer) X(83, OnCommand83Answer) X(84, OnCommand84Answer) \
    X(82, OnCommand82Answer) X(85, OnCommand85Answer) X(86, OnCommand86Answer) \
    X(123, OnCommand123Answer) X(87, OnCommand87Answer) X(88, OnCommand88Answer) \
    X(89, OnCommand89Answer) X(90, OnCommand90Answer) X(91, OnCommand91Answer) X(92, OnCommand92Answer) \
    X(93, OnCommand93Answer) X(95, OnCommand95Answer) X(94, OnCommand94Answer) \
    X(96, OnSetTriggerSourceAnswer) X(97, OnCommand97Answer) X(98, OnCommand98Answer) \
    X(99, OnCommand99Answer) X(100, OnCommand100Answer) X(101, OnCommand101Answer) \
    X(102, OnCommand102Answer) X(103, OnCommand103Answer) X(104, OnCommand104Answer) \
    X(107, OnCommand107Answer) X(108, OnCommand108Answer) X(109, OnCommand109Answer) \
    X(110, OnCommand110Answer) X(111, OnCommand111Answer) X(112, OnCommand112Answer) \
    X(113, OnCommand113Answer) X(114, OnCommand114Answer) X(115, OnSetExternTriggerParamsAnswer) \
    X(116, OnCommand116Answer) X(117, OnCommand117Answer) X(118, OnCommand118Answer) \
    X(120, OnSetLongSystemParamAnswer) X(124, OnCommand124Answer) X(125, OnCommand125Answer) \
    X(126, OnCommand126Answer) X(127, OnCommand127Answer) X(129, OnCommand129Answer) \
    X(130, OnCommand130Answer) X(131, OnCommand131Answer) X(132, OnCommand132Answer) \
    X(133, OnCommand133Answer) X(134, OnRestoreStartupConditionsAnswer) X(136, OnCommand136Answer) \
    X(137, OnCommand137Answer) X(138, OnCommand138Answer) X(139, OnCommand139Answer) \
    X(142, OnCommand142Answer) X(144, OnCommand144Answer)
// clang-format on

class CMXAPIReceive {
public:
    virtual ~CMXAPIReceive() = default;

    // Every command answer (type 0), before its per-command handler.
    virtual void OnCommandAnswer(const cMXPacket&) {}
    // Error packet (type 1).
    virtual void OnErrorAnswer(const cMXPacket&) {}
    // Data type 8.
    virtual void OnSystemStatusChange(const cMXPacket&) {}
    virtual void OnCommand64Answer(std::span<const std::byte>) {}
    // Data types 2, 4, 3, 5, 6, 7, 9, 10 and 11.
    virtual void OnSingleMeasurementAnswer(const cMXPacket&) {}
    virtual void OnStationaryProbeMeasurementAnswer(const cMXPacket&) {}
    virtual void OnMultiMeasurementAnswer(const cMXPacket&) {}
    virtual void OnContinuousProbeMeasurementAnswer(const cMXPacket&) {}
    virtual void OnDataType6Answer(const cMXPacket&) {}
    virtual void OnReflectorPosAnswer(const cMXPacket&) {}
    virtual void OnDataType9Answer(const cMXPacket&) {}
    virtual void OnDataType10Answer(const cMXPacket&) {}
    // Data type 11: the reflector position in its long form.
    virtual void OnReflectorPosLongAnswer(const cMXPacket&) {}

    // Per-command handlers of the answers the link reads.
    virtual void OnGetSystemStatusAnswer(const sMXSystemStatus&) {}
    virtual void OnGetEnvironmentParamsAnswer(const sMXEnvironment&) {}
    virtual void OnGetReflectorAnswer(int32_t /*reflectorId*/) {}
    // false refuses the item (the dispatch then returns false).
    virtual bool OnGetReflectorsAnswer(const sMXReflectorItem&) { return true; }
    virtual void OnGetSystemSettingsAnswer(const std::array<int32_t, 9>&) {}
    virtual bool OnGetTipAdaptersAnswer(const sMXTipAdapterItem&) { return true; }
    virtual void OnGetTipAdpaterAnswer(int32_t /*value1*/, int32_t /*value2*/) {}
    virtual void OnGetMeasurementProbeInfoAnswer(const sMXProbeInfo&) {}
    virtual void OnGetLongSystemParamAnswer(int32_t /*parameter*/, int32_t /*value*/) {}
    virtual void OnGetMeasurementStatusInfoAnswer(int32_t /*value1*/, int32_t /*info*/) {}
    virtual void OnGetTriggerBoardInfoAnswer(const std::array<int32_t, 4>&) {}

    // Per-command handlers of the other answers: the bytes after the status.
#define KELT_MX_DECLARE_PLAIN(id, name) \
    virtual void name(std::span<const std::byte>) {}
    KELT_MX_PLAIN_ANSWERS(KELT_MX_DECLARE_PLAIN)
#undef KELT_MX_DECLARE_PLAIN
    virtual void OnCommand140Answer(std::span<const std::byte>) {}
    // Called right after OnCommand140Answer.
    virtual void OnCommand140SecondAnswer(std::span<const std::byte>) {}

    // Every received packet of `packet.size()` bytes: checks it and calls its
    // handler. False for a refused packet and for an answer to a command without
    // a handler (50, 135, 141, 143, negative ids and ids above 144); true for
    // everything else, data types above 11 included (ignored).
    virtual bool ReceiveData(std::span<const std::byte> packet);

private:
    bool DispatchAnswer(const cMXPacket& packet);
    void DispatchData(const cMXPacket& packet);
};
