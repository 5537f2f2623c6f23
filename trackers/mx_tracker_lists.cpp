/*
 * Decodes the raw tip adapter items kept by the link and looks up tips and reflectors by id for
 * the probe selection. Lookups return copies, so a result stays usable when the list changes; the
 * first match wins, and an unknown id gives an empty optional.
 */
#include "trackers/mx_tracker_lists.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/text.h"

namespace {

constexpr std::size_t kNameAt = 4;
constexpr std::size_t kNameBytes = 64;
// The id fills bytes 0 to 3 and the name 4 to 67, so the measures start at 68 and 76 and an item
// needs 84 bytes.
constexpr std::size_t kMeasure1At = kNameAt + kNameBytes;
constexpr std::size_t kMeasure2At = kMeasure1At + 8;
constexpr std::size_t kItemBytes = kMeasure2At + 8;

template <class T>
T Read(const std::vector<std::byte>& bytes, std::size_t at)
{
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

std::optional<sMXTipAdapter> ReadTipAdapter(const sMXTipAdapterItem& item)
{
    // Longer items pass; their extra bytes are ignored.
    if (item.values.size() < kItemBytes) return std::nullopt;
    sMXTipAdapter tip;
    tip.lId = Read<int32_t>(item.values, 0);
    tip.sName = platform::ReadUtf16Field(std::span(item.values).subspan(kNameAt, kNameBytes));
    tip.dMeasure1 = Read<double>(item.values, kMeasure1At);
    tip.dMeasure2 = Read<double>(item.values, kMeasure2At);
    return tip;
}

// Items too short to decode are dropped, so positions in the result may not match those in the
// input.
std::vector<sMXTipAdapter> ReadTipAdapters(const std::vector<sMXTipAdapterItem>& items)
{
    std::vector<sMXTipAdapter> tips;
    for (const sMXTipAdapterItem& item : items)
        if (auto tip = ReadTipAdapter(item)) tips.push_back(std::move(*tip));
    return tips;
}

std::optional<sMXReflectorItem> FindReflector(const std::vector<sMXReflectorItem>& reflectors, int32_t id)
{
    const auto found = std::find_if(reflectors.begin(), reflectors.end(),
                                    [id](const sMXReflectorItem& reflector) { return reflector.lId == id; });
    if (found == reflectors.end()) return std::nullopt;
    return *found;
}

std::optional<sMXTipAdapter> FindTipAdapter(const std::vector<sMXTipAdapterItem>& items, int32_t id)
{
    for (const sMXTipAdapter& tip : ReadTipAdapters(items))
        if (tip.lId == id) return tip;
    return std::nullopt;
}

// An unlisted type gives 0, which the caller stores as the diameter.
double ReflectorDiameter(int32_t type)
{
    switch (type) {
        case 5:
        case 7:
            return 38.1;
        case 6:
        case 8:
        case 9:
            return 12.7;
        default:
            return 0;
    }
}
