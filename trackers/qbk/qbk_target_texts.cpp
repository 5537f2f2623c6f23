/*
 * Builds the texts shown for a target from translated patterns, its record and two fixed tables of
 * scanner face names. A pattern reaches the formatter only after its conversions were counted, and
 * QBKTargetStatusText builds both the name part and the face part that way. The face lookup is
 * separate and reports a failure through its result and `error`.
 */
#include "trackers/qbk/qbk_target_texts.h"

#include <array>

#include "platform/format.h"
#include "platform/text.h"

namespace {

constexpr int32_t kQBKSensorTypeWvn = 51;
constexpr int32_t kQBKSensorTypeWvnXl = 61;
constexpr int32_t kQBKScannerFaceCount = 4;

constexpr std::array<const char*, kQBKScannerFaceCount> kQBKWvnFaces = {
    "WVN - Left Face", "WVN - Top Face", "WVN - Back Face", "WVN - Right Face"};
constexpr std::array<const char*, kQBKScannerFaceCount> kQBKWvnXlFaces = {
    "WVN-XL - Left Face", "WVN-XL - Top Face", "WVN-XL - Back Face", "WVN-XL - Right Face"};

// True when `text` holds exactly one "%s" and no other conversion.
bool HoldsOneTextConversion(const std::string& text)
{
    // Examples: "Face %s, 100%%" counts one and passes; "%5s" fails at the 5, and "50%" fails at
    // its closing percent sign.
    int texts = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 >= text.size()) return false;
        const char next = text[++i];
        if (next == '%') continue;
        if (next != 's') return false;
        ++texts;
    }
    return texts == 1;
}

}  // namespace

std::string FormatTranslatedWithText(const std::string& translated, const std::string& value)
{
    if (HoldsOneTextConversion(translated)) return platform::Format(translated, value);
    // Without this an empty translation would put a blank before the value.
    if (translated.empty()) return value;
    return translated + " " + value;
}

std::string QBKFaceNumberText(int32_t faceId)
{
    return faceId >= 1 && faceId <= 4 ? std::to_string(faceId) : "?";
}

std::string QBKTargetStatusText(const sQBKTarget& target, const std::string& targetText,
                                const std::string& faceText)
{
    std::string text;
    // The GUID text decides whether this part appears, but the name is what it shows: name T1 and
    // face 2 with "Target %s" and "Face %s" give "Target T1 Face 2".
    if (!target.mIdentifier.empty())
        text += FormatTranslatedWithText(targetText, platform::Utf16ToUtf8(target.mName));
    if (!target.mFaceText.empty())
        text += " " + FormatTranslatedWithText(faceText, QBKFaceNumberText(target.mFaceId));
    return text;
}

bool QBKScannerFaceName(int32_t sensorType, int32_t probeIndex, std::string& name, std::string& error)
{
    const std::array<const char*, kQBKScannerFaceCount>* faces =
        sensorType == kQBKSensorTypeWvn     ? &kQBKWvnFaces
        : sensorType == kQBKSensorTypeWvnXl ? &kQBKWvnXlFaces
                                            : nullptr;
    if (faces == nullptr) {
        error = platform::Format("Probe type %ld is not supported", sensorType);
        return false;
    }
    if (probeIndex < 0 || probeIndex >= kQBKScannerFaceCount) {
        error = "Invalid probe index";
        return false;
    }
    // Both checks have passed, so the index is 0 to 3; on a failure above `name` keeps its old
    // value.
    name = (*faces)[static_cast<std::size_t>(probeIndex)];
    return true;
}
