#pragma once
// A vars block: the text in which the library keeps the parameters of one component
// (arm, probe, profile, camera, temperature compensation, volume extender), the
// probe template files and the probe memory. One "Key<TAB>Value" pair per line,
// lines ended by CR LF; LF alone, blank lines and a zero padding at the end (probe
// memory is padded to 32 bytes) are accepted when reading. Keys are compared
// without regard to case; the order of the pairs is kept for writing back.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vendorlibs/kinematics/result.h"

namespace kinematics {

inline constexpr std::size_t kMaxVarsBlockBytes = 256 * 1024;
inline constexpr std::size_t kMaxVarsKeyChars = 64;

class VarsBlock {
public:
    // kInvalidFormat with the reason in `error` for a text that is not a vars block.
    static ResultCode Parse(std::string_view text, VarsBlock& out, std::string& error);
    std::string ToText() const;

    const std::string* Find(std::string_view key) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    // Replaces the value of an existing key (keeping its place) or appends the pair.
    void Set(std::string_view key, std::string_view value);
    void SetNumber(std::string_view key, double value);  // shortest text that reads back the same
    // Sets every pair of `other` in this block.
    void Overlay(const VarsBlock& other);

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

// Reads typed values out of a vars block and keeps the first failure as a text
// that names the block, the key and what was wrong.
class VarsReader {
public:
    VarsReader(const VarsBlock& vars, std::string_view blockName) : m_vars(vars), m_blockName(blockName) {}

    double Number(std::string_view key, double minimum, double maximum);
    double NumberOr(std::string_view key, double fallback, double minimum, double maximum);
    int64_t Integer(std::string_view key, int64_t minimum, int64_t maximum);
    int64_t IntegerOr(std::string_view key, int64_t fallback, int64_t minimum, int64_t maximum);
    std::string TextOr(std::string_view key, std::string_view fallback) const;

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    void Fail(std::string text);

    const VarsBlock& m_vars;
    std::string m_blockName;
    std::string m_error;
};

// Number text used in vars blocks.
std::string FormatNumber(double value);

}  // namespace kinematics
