/*
 * Answers the C-style calls from one shared g_state: the open folder's arm specs, loaded probe,
 * switches and control record, all guarded by g_lock. ZydeOpen has to succeed first, because the
 * other calls that return a result give 0, false or none while g_state is empty, and a reference
 * also needs ZydeActivateArmGeometry. ZydeConvertReadingsToAngles turns encoder counts into joint
 * angles, and MakeReference chains those angles into frames, with the loaded probe's length
 * setting the tip. Opening a folder again replaces the whole state, so geometry, switches, control
 * record and probe start afresh.
 */
#include "vendorlibs/zyde/zyde.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>

#include "vendorlibs/zyde/zyde_keyword_file.h"
#include "vendorlibs/zyde/zyde_suite.h"

namespace {

struct sZydeState {
    std::filesystem::path suite;
    std::filesystem::path armdata;
    std::string header;
    // Keys are upper case, as the file reader stores them, so lookups must pass upper-case
    // keywords.
    std::map<std::string, double> armSpecs;
    bool bGeometry = false;
    bool bScramble[2] = {false, false};
    sZydeControl control;
    std::optional<sZydeProbeFile> probe;
};

// Not recursive: MakeReference and ChangeProbe lock it themselves, so their callers must not hold
// it, while ArmSpec relies on its caller holding it.
std::mutex g_lock;
std::optional<sZydeState> g_state;

using Matrix = std::array<double, 9>;

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    // Has to start at zero, since the loops below add into it.
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
    return m;
}

// Even axes turn about Z, odd ones about Y.
Matrix AxisRotation(int axis, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    if (axis % 2 == 0) return {c, -s, 0, s, c, 0, 0, 0, 1};
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

// The fallback covers a missing keyword; one whose text is no number was stored as 0 and comes
// back as 0.
double ArmSpec(const sZydeState& state, const char* keyword, double fallback)
{
    const auto found = state.armSpecs.find(keyword);
    return found == state.armSpecs.end() ? fallback : found->second;
}

ZydeFrame MakeFrame(const Matrix& r, const std::array<double, 3>& p)
{
    ZydeFrame frame{};
    std::copy(r.begin(), r.end(), frame.begin());
    std::copy(p.begin(), p.end(), frame.begin() + 9);
    return frame;
}

// `angles` must hold as many records as there are axes, at most 8 after the clamp. `a` receives
// the end of the last link and `b` the probe tip, both with the same orientation.
int MakeReference(const sZydeAngle* angles, ZydeFrame* a, ZydeFrame* b, ZydeFrame* c, bool extended)
{
    std::lock_guard lock(g_lock);
    if (!g_state || !g_state->bGeometry || angles == nullptr || a == nullptr || b == nullptr) return 0;
    const int axes = std::clamp(static_cast<int>(ArmSpec(*g_state, "AXES", 6)), 1, 8);
    const double link = ArmSpec(*g_state, "LINK", 200.0);
    Matrix r{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 3> p{};
    for (int i = 0; i < axes; ++i) {
        // Multiplying on the right turns each axis within the frame of the axes before it. The
        // third column of r is then the direction of the link. With LINK 200 and angles 0 and
        // pi/2, p goes to (0, 0, 200) and then to (200, 0, 200).
        r = Multiply(r, AxisRotation(i, angles[i].dAngle));
        for (int k = 0; k < 3; ++k)
            p[static_cast<std::size_t>(k)] += r[static_cast<std::size_t>(k * 3 + 2)] * link;
    }
    *a = MakeFrame(r, p);
    // With no probe, or one without "PLTH", the length is 0 and the tip coincides with `a`.
    const double length = g_state->probe ? g_state->probe->Value("PLTH") : 0.0;
    std::array<double, 3> tip = p;
    for (int k = 0; k < 3; ++k)
        tip[static_cast<std::size_t>(k)] += r[static_cast<std::size_t>(k * 3 + 2)] * length;
    *b = MakeFrame(r, tip);
    if (extended && c != nullptr) *c = *b;
    return 1;
}

int ChangeProbe(const std::string& idText)
{
    std::lock_guard lock(g_lock);
    if (!g_state) return 0;
    // Dropped before the read, so a failed change leaves no probe loaded instead of the previous
    // one.
    g_state->probe.reset();
    std::optional<sZydeProbeFile> probe = ReadZydeProbeFile(g_state->armdata, idText);
    if (!probe) return 0;
    g_state->probe = std::move(probe);
    return 1;
}

}  // namespace

// The specs are read into a local state before the lock is taken, so a failed open leaves the
// current folder in place and a slow read does not hold up other calls.
int ZydeOpen(const char* suiteFolder)
{
    if (suiteFolder == nullptr) return 0;
    sZydeState state;
    state.suite = std::filesystem::path(suiteFolder);
    state.armdata = state.suite / "armdata";
    std::optional<sZydeArmspecsFile> armspecs = ReadZydeArmspecsFile(state.armdata / "armspecs");
    if (!armspecs) return 0;
    state.header = std::move(armspecs->header);
    state.armSpecs = std::move(armspecs->values);
    std::lock_guard lock(g_lock);
    g_state = std::move(state);
    return 1;
}

// Hands out a copy, which stays usable after the lock is released even if the folder is closed
// meanwhile.
std::optional<std::filesystem::path> ZydeSuiteFolder()
{
    std::lock_guard lock(g_lock);
    if (!g_state) return std::nullopt;
    return g_state->suite;
}

void ZydeClose()
{
    std::lock_guard lock(g_lock);
    g_state.reset();
}

// Needed again after each ZydeOpen, because a new state starts with the flag off.
int ZydeActivateArmGeometry()
{
    std::lock_guard lock(g_lock);
    if (!g_state) return 0;
    g_state->bGeometry = true;
    return 1;
}

int ZydeLoadArmProfile(const char* profile)
{
    std::lock_guard lock(g_lock);
    return g_state && profile != nullptr && std::strcmp(profile, "DOVALT") == 0 ? 1 : 0;
}

int ZydeScramble(int, int set, int on, int)
{
    std::lock_guard lock(g_lock);
    if (!g_state || set < 0 || set > 1) return 0;
    g_state->bScramble[set] = on != 0;
    return 1;
}

bool ZydeScrambleState(int set)
{
    std::lock_guard lock(g_lock);
    return g_state && set >= 0 && set <= 1 && g_state->bScramble[set];
}

int ZydeGetControl(sZydeControl* control)
{
    std::lock_guard lock(g_lock);
    if (!g_state || control == nullptr) return 0;
    *control = g_state->control;
    return 1;
}

int ZydeSetControl(const sZydeControl* control)
{
    std::lock_guard lock(g_lock);
    if (!g_state || control == nullptr) return 0;
    g_state->control = *control;
    return 1;
}

// Unlike ArmSpec there is no fallback: an index outside the table or a keyword absent from the
// file returns 0 and leaves `value` untouched.
int ZydeAccessArmSpec(int, int index, int, int, int, double* value)
{
    static const std::map<int, const char*> keywords = {
        {0, "TYPE"}, {1, "AXES"}, {23, "ARES"}, {31, "AFAS"}, {39, "ASNB"}};
    std::lock_guard lock(g_lock);
    const auto keyword = keywords.find(index);
    if (!g_state || value == nullptr || keyword == keywords.end()) return 0;
    const auto found = g_state->armSpecs.find(keyword->second);
    if (found == g_state->armSpecs.end()) return 0;
    *value = found->second;
    return 1;
}

int ZydeGetArmspecsHeader(char* text, int length)
{
    std::lock_guard lock(g_lock);
    if (!g_state || text == nullptr || length <= 0) return 0;
    // One place is kept for the terminator: a length of 10 takes up to 9 characters. A cut text
    // still counts as success.
    const std::size_t count = std::min(g_state->header.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(text, g_state->header.data(), count);
    text[count] = '\0';
    return 1;
}

int ZydeChangeProbes(int id)
{
    return ChangeProbe(std::to_string(id));
}

// The numeric id is ignored and the text is used as given, so "07" and "7" name different files.
int ZydeChangeProbesEx(int, const char* idText)
{
    return idText == nullptr ? 0 : ChangeProbe(idText);
}

int ZydeAccessProbeSpec(int, int index, const char* keyword, char* text, int length, double* value)
{
    static const std::map<int, const char*> byIndex = {{5, "PLTH"}, {30, "B1RX"}, {31, "B2RX"}};
    std::lock_guard lock(g_lock);
    if (!g_state || !g_state->probe) return 0;
    const sZydeProbeFile& probe = *g_state->probe;
    // Tested before the null check on `value`, so a caller asking for the name can pass null
    // there.
    if (keyword != nullptr && std::strcmp(keyword, "NAME") == 0) {
        if (text == nullptr || length <= 0) return 0;
        const std::size_t count = std::min(probe.name.size(), static_cast<std::size_t>(length - 1));
        std::memcpy(text, probe.name.data(), count);
        text[count] = '\0';
        return 1;
    }
    if (value == nullptr) return 0;
    if (keyword != nullptr && std::strcmp(keyword, "PTYP") == 0) {
        *value = probe.oldType;
        return 1;
    }
    // A given keyword takes precedence over the index. One the probe file lacks yields 0.0 and
    // still returns 1.
    if (keyword != nullptr && *keyword != '\0') {
        *value = probe.Value(keyword);
        return 1;
    }
    // The diameter is stored under a different keyword for beam probes, so this index can't sit in
    // the fixed table.
    if (index == 4) {
        *value = probe.type == eZydeProbeKind::Beam ? probe.Value("BMDR") : probe.Value("PDIA");
        return 1;
    }
    const auto found = byIndex.find(index);
    if (found == byIndex.end()) return 0;
    *value = probe.Value(found->second);
    return 1;
}

// Both arrays must hold eight elements, whatever number of axes the arm specs give.
int ZydeConvertReadingsToAngles(const sZydeReading* readings, sZydeAngle* angles)
{
    std::lock_guard lock(g_lock);
    if (!g_state || readings == nullptr || angles == nullptr) return 0;
    // The floor of 1 prevents a division by zero when "ARES" is 0. With 1000, a turn is 4000
    // counts, so a count of 1000 becomes pi/2.
    const double countsPerTurn = std::max(1.0, ArmSpec(*g_state, "ARES", 1000.0) * 4.0);
    int result = static_cast<int>(readings[0].dwStatus & kZydeToggleBits);
    for (int i = 0; i < 8; ++i) {
        angles[i].dAngle = readings[i].dCount * 2.0 * std::numbers::pi / countsPerTurn;
        angles[i].dReserved = 0;
        // Axis 3 over its limit adds 8; together with toggle bit 0x200 the result is 0x208. The
        // toggle bits lie above the low byte, so the two never collide.
        if ((readings[i].dwStatus & kZydeOverLimit) != 0) result |= 1 << i;
    }
    return result;
}

int ZydeMakeProbeReference(const sZydeAngle* angles, const void*, int, ZydeFrame* a, ZydeFrame* b, void*,
                           ZydeFrame* c)
{
    return MakeReference(angles, a, b, c, false);
}

int ZydeMakeProbeReferenceEx(const sZydeAngle* angles, const void*, int, ZydeFrame* a, ZydeFrame* b, void*,
                             ZydeFrame* c)
{
    return MakeReference(angles, a, b, c, true);
}
