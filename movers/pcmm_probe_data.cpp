// CPCMM::GetProbeData: the probe parts of the live record from the current probe,
// the kinematic model and the attached scanner.
#include <bit>
#include <cstring>

#include "foundation/error_raising.h"
#include "movers/field_bytes.h"
#include "movers/mover_kinematics.h"
#include "movers/pcmm.h"
#include "platform/text.h"
#include "scanners/scanner_services.h"

namespace {

}  // namespace

// Holds the record lock throughout, because it rewrites the live record in place and also stores
// the scanner's presence and model back into the current probe. The model lock is nested inside
// it, in the header's order, and only around the model query.
bool CPCMM::GetProbeData()
{
    bool result = false;
    return KELT_GUARDED("CPCMM::GetProbeData", result, [&] {
        std::lock_guard recordLock(m_csRecord);
        sProbeInfo& info = m_pLive->ProbeInfo;
        const sCurrentProbe& probe = m_CurrentProbe;
        info.qwProbeId = probe.qwProbeId;
        info.dDiameter = probe.fDiameter;
        info.dSecondValue = probe.fSecondValue;
        info.dMoverValues[0] = probe.fValues[0];
        info.dMoverValues[1] = probe.fValues[1];

        // The live record still carries the previous read's values, so both are cleared first; a
        // model of any kind but 7 leaves them at 0.
        info.dModelValue7 = info.dModelValue8 = 0;
        {
            std::lock_guard modelLock(m_csKinetra);
            KELT_RAISE_UNLESS(m_pKinetra != nullptr);
            int32_t kind = 0;
            double value7 = 0;
            double value8 = 0;
            std::string failedCall;
            if (const ResultCode code =
                    m_pKinetra->GetCurrentProbeModelValues(kind, value7, value8, failedCall);
                code != 0) {
                // `failedCall` comes back from the model and names the step that failed. Raising
                // here leaves the record half updated: the id and diameters are new, the names and
                // scanner model still those of the last read.
                RaiseError("%s -> 0x%lX (%s)", failedCall, code, ::GetErrorText(code));
            }
            if (kind == 7) {
                info.dModelValue7 = value7;
                info.dModelValue8 = value8;
            }
        }

        const sProbeCommonDataBytes common = probe.ProbeData.Common();
        platform::WriteUtf16Field(platform::CutToUtf16Units(probe.strProbeName, 79),
                                  FieldBytes(info.wszProbeName));
        info.nProbeType = probe.nProbeType;
        // Stores the float's bit pattern, not its rounded value: 1.0f becomes 0x3F800000, and a
        // reader must cast it back.
        info.dwProbeWord = std::bit_cast<uint32_t>(probe.fQualificationValue);
        info.dwProbeFlags = probe.dwStatusFlags;
        info.nProbeWord2 = probe.nListIndex;
        info.dwModelByte1 = common.Byte44();
        info.dwModelByte2 = common.Byte45();
        std::memcpy(info.btProbeBlock, probe.btBlock.data(), sizeof(info.btProbeBlock));
        platform::WriteUtf16Field(platform::CutToUtf16Units(common.Text46(), 32),
                                  FieldBytes(info.wszModelText));
        info.dwModelValues[0] = common.Byte78();
        info.dwModelValues[1] = common.Word80();
        info.dwModelValues[2] = common.Word84();

        // -1 means no scanner model; it stays when no scanner is attached or its description
        // begins with a zero byte.
        int32_t model = -1;
        if (m_pScanner != nullptr) {
            const auto description = m_pScanner->Description();
            std::memcpy(m_pLive->PrivProbeInfo.btScannerDescription, description.data(), description.size());
            if (description[0] != std::byte{0}) {
                m_CurrentProbe.bScannerPresent = true;
                // The description's own model number, at byte 300, takes precedence; only a
                // negative one falls back to a lookup by the probe's description.
                model = probe_bytes::Read<int32_t>(description, 300);
                if (model < 0) model = static_cast<int32_t>(GetScannerModelIndex(common.Description()));
            } else {
                m_CurrentProbe.bScannerPresent = false;
            }
        }
        m_CurrentProbe.nScannerModel = model;
        info.nScannerModel = model;
        // Comes last because the type name depends on the scanner model settled above as well as
        // on the probe type.
        platform::WriteUtf16Field(platform::CutToUtf16Units(GetProbeTypeName(probe.nProbeType, model), 39),
                                  FieldBytes(info.wszProbeTypeName));
        return true;
    });
}
