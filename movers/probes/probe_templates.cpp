/*
 * Finds the template file of a probe in the Probes folder under the factory specs. The search
 * reads each text file through a kinematic model of its own and then works in one of two ways: a
 * given description returns the first file that carries it, while without one the laser scanner
 * templates are offered to the operator. File names are split into number and name for the offer
 * and joined again for the path, so ProbeTemplateOfferFromFileName and ProbeTemplatePath must stay
 * inverse to each other.
 */
#include "movers/probes/probe_templates.h"

#include <algorithm>
#include <cctype>

#include "foundation/log/log.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "movers/mover_kinematics.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/io/file_finder.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace {

constexpr const char* kTemplatePathMethod = "CPCMM::GetProbeTemplateFilePath";

bool IsLaserScannerSensor(uint32_t sensorType)
{
    // Sensor types 3 to 6 cover the external, QZ and BRX scanners; type 7, the tracker scanner, is
    // not offered.
    return sensorType >= 3 && sensorType <= 6;
}

bool SameOffer(const sProbeTemplateOffer& a, const sProbeTemplateOffer& b)
{
    // Both parts must match, since two files may share a name under different numbers.
    return a.nNumber == b.nNumber && a.strName == b.strName;
}

}  // namespace

// Splits "07 - Ball.txt" into number 7 and name "Ball". A name without two digits and " - " in
// front keeps the default number and loses just its extension.
sProbeTemplateOffer ProbeTemplateOfferFromFileName(const std::string& fileName)
{
    sProbeTemplateOffer offer;
    std::string name = fileName;
    // The length test comes first, so the indexed reads below stay inside the name. The casts are
    // needed because isdigit is undefined for negative char values.
    if (name.size() >= 6 && name.compare(2, 3, " - ") == 0 &&
        std::isdigit(static_cast<unsigned char>(name[0])) &&
        std::isdigit(static_cast<unsigned char>(name[1]))) {
        offer.nNumber = (name[0] - '0') * 10 + (name[1] - '0');
        name = name.substr(5);
    }
    // Cuts at the last dot, so "A.b.txt" keeps "A.b".
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    offer.strName = name;
    return offer;
}

std::string ProbeTemplatePath(const std::string& folder, const sProbeTemplateOffer& offer)
{
    if (offer.nNumber == -1) return platform::Format("%s\\Probes\\%s.txt", folder, offer.strName);
    // The two-digit format restores the leading zero that parsing dropped: 7 and "Ball" give "07 -
    // Ball.txt" again. Number -1 stands for a file without a prefix.
    return platform::Format("%s\\Probes\\%02ld - %s.txt", folder, offer.nNumber, offer.strName);
}

// `path` is written only on success. A description that matches no file returns
// ORX_ERROR_NO_MORE_ELEMENT as a plain result, while a failing file search or a cancelled dialog
// raises an error.
ResultCode GetProbeTemplateFilePath(const sMoverContext& context, std::string& path, const char* description)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(context.pMessageBox);
    return KELT_GUARDED(kTemplatePathMethod, result, errorBox.Policy(), [&]() -> ResultCode {
        LogInfo("%s...", kTemplatePathMethod);
        KELT_RAISE_UNLESS(context.makeKinematics != nullptr);
        const std::unique_ptr<IMoverKinematics> model = context.makeKinematics();
        KELT_RAISE_UNLESS(model != nullptr);
        const std::string folder = context.settings.Copy(&CKeltSettings::m_Directories).sFactorySpecs;

        platform::FileFinder finder;
        std::string fileName;
        // A failure here, such as a folder without text files, raises the system error; it does
        // not count as an empty selection.
        if (!finder.FindFirst(platform::ToNativePath(folder + "\\Probes\\*.txt"), fileName)) {
            const uint32_t error = platform::GetLastError();
            RaiseErrorCode(result, error, "FindFirstFile -> 0x%lx (%s)", error,
                           platform::SystemErrorText(error));
        }
        std::vector<sProbeTemplateOffer> offers;
        std::string choices;
        do {
            const std::string filePath = folder + "\\Probes\\" + fileName;
            sProbeCommonDataBytes common;
            std::string failedCall;
            const ResultCode code = model->ReadProbeTemplate(
                platform::FromNativePath(platform::ToNativePath(filePath)), common, failedCall);
            if (code != 0) {
                // One bad file does not stop the search.
                LogError("%s(%d) - %s", kTemplatePathMethod, __LINE__,
                         platform::Format("%s -> 0x%lx (%s)", failedCall, code, GetErrorText(code)));
                // In a do-while loop, continue goes to the condition, so FindNext still moves on
                // to the next file.
                continue;
            }
            if (description != nullptr) {
                // The comparison ignores case, and the first match in the order of the file search
                // wins.
                if (platform::EqualsNoCase(common.Description(), description)) {
                    path = filePath;
                    return 0;
                }
            } else if (IsLaserScannerSensor(common.SensorType())) {
                const sProbeTemplateOffer offer = ProbeTemplateOfferFromFileName(fileName);
                choices += platform::Format("%ld=%s, ", offer.nNumber, offer.strName);
                offers.push_back(offer);
            }
        } while (finder.FindNext(fileName));
        // FindNext returns false both at the end and on a failure; only the last error tells them
        // apart. It must be read before another system call can overwrite it.
        if (const uint32_t error = platform::GetLastError(); error != platform::kErrorNoMoreFiles) {
            RaiseErrorCode(result, error, "FindNextFile -> 0x%lx (%s)", error,
                           platform::SystemErrorText(error));
        }
        if (description != nullptr) return ORX_ERROR_NO_MORE_ELEMENT;

        const cTransEngine& trans = GlobalTransEngine();
        KELT_RAISE_UNLESS(context.pInputBoxes != nullptr);
        sProbeTemplateOffer chosen;
        // Only an offered template may be chosen: the name becomes part of a path.
        auto isOffered = [&](const sProbeTemplateOffer& c) {
            return std::any_of(offers.begin(), offers.end(), [&](const auto& o) { return SameOffer(o, c); });
        };
        do {
            const std::unique_ptr<ui::IMultipleInputBox> box =
                context.pInputBoxes->Create(trans.GetString(30069));
            box->AddRow(trans.GetString(10038), choices);
            if (!box->DoModal()) RaiseErrorCode(result, ORX_ERROR_ABORTED, "%s", trans.GetString(10136));
            // Number and name are both taken from row 0, the single row of the box, and are
            // checked together against the offers.
            chosen.nNumber = static_cast<long>(box->GetValueAsInt(0));
            chosen.strName = box->GetValue(0);
        } while (chosen.strName.empty() || !isOffered(chosen));
        path = ProbeTemplatePath(folder, chosen);
        LogInfo("%s - '%s' selected", kTemplatePathMethod, path);
        return 0;
    });
}
