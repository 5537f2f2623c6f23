/*
 * Turns a locator's point text into the seats or part features that the match code searches. Seat
 * locators are read word by word, so line breaks do not matter and // starts a comment; part
 * features are read line by line. The seat or feature count is checked first, and a bad number or
 * an early end raises, so a half-filled pattern is not returned. Text beyond the counted entries
 * is ignored.
 */
#include "references/locator/seat_pattern.h"

#include "foundation/error_raising.h"
#include "references/files/reference_text.h"
#include "references/geometry/geometry_vectors.h"
#include "references/reference_event.h"

namespace {

// Reads the point data word by word.
class cPointDataReader {
public:
    explicit cPointDataReader(std::string_view text) : m_text(text) {}

    std::string_view Word()
    {
        SkipSeparators();
        if (m_position >= m_text.size()) RaiseError("End of stream reached");
        const std::size_t start = m_position;
        // A comment may follow a word directly: 1.5//x yields 1.5, while a lone slash stays part
        // of the word.
        while (m_position < m_text.size() && !IsBlankOrLineEnd(m_text[m_position]) &&
               m_text.compare(m_position, 2, "//") != 0)
            ++m_position;
        return m_text.substr(start, m_position - start);
    }

    double Double()
    {
        double value = 0.0;
        if (!reftext::cNumberScanner(Word()).Real(value)) RaiseError("Error reading double value");
        return value;
    }

    sGeoPoint Point()
    {
        sGeoPoint p;
        p.x = Double();
        p.y = Double();
        p.z = Double();
        return p;
    }

private:
    static bool IsBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void SkipSeparators()
    {
        while (m_position < m_text.size()) {
            if (IsBlankOrLineEnd(m_text[m_position])) {
                ++m_position;
            } else if (m_text.compare(m_position, 2, "//") == 0) {
                const std::size_t end = m_text.find('\n', m_position);
                m_position = end == std::string_view::npos ? m_text.size() : end + 1;
            } else {
                break;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

int32_t CheckedSeatCount(int32_t firstCount, int32_t secondCount)
{
    // Multiplied in 64 bits, since 100000 x 100000 does not fit in 32. The signs are tested
    // separately because -2 x -3 would pass as 6.
    const int64_t count = static_cast<int64_t>(firstCount) * secondCount;
    if (firstCount < 0 || secondCount < 0 || count > kMaxPatternSeats)
        RaiseError("Seat count %d x %d out of range", firstCount, secondCount);
    return static_cast<int32_t>(count);
}

// Keeps points and seats the same length, so an index found in one is valid in the other.
void AddSeat(sSeatPattern& pattern, const sGeoPoint& centre, const sGeoPoint& axis)
{
    pattern.points.push_back(centre);
    pattern.seats.push_back(sGeoAxis{axis, centre, 0.0});
}

void LoadGrid(sSeatPattern& pattern, int32_t seats, cPointDataReader& reader)
{
    pattern.points.reserve(static_cast<std::size_t>(seats));
    pattern.seats.reserve(static_cast<std::size_t>(seats));
    // FindTriangle takes point i as column i / rows, row i % rows, so the text must list the seats
    // column by column.
    for (int32_t i = 0; i < seats; ++i) AddSeat(pattern, reader.Point(), {0.0, 0.0, 1.0});
}

void LoadSpaceOrTool(sSeatPattern& pattern, int32_t seats, bool withToolNames, cPointDataReader& reader)
{
    pattern.points.reserve(static_cast<std::size_t>(seats));
    pattern.seats.reserve(static_cast<std::size_t>(seats));
    for (int32_t i = 0; i < seats; ++i) {
        if (withToolNames && i % 3 == 0) {
            // Seats come in threes, one tool to each three: two words stand before the first seat,
            // and the second of them is the name. With 6 seats, names are read before seats 0 and
            // 3.
            reader.Word();
            pattern.toolNames.emplace_back(reader.Word().substr(0, kMaxToolNameChars));
        }
        // Read in its own statement because C++ leaves the order of argument evaluation open; two
        // reads in one call could swap centre and axis.
        const sGeoPoint centre = reader.Point();
        AddSeat(pattern, centre, reader.Point());
    }
}

// The part features, line by line.
void LoadPart(sSeatPattern& pattern, int32_t features, std::string_view text)
{
    if (features < 0 || features > kMaxPartFeatures) RaiseError("Feature count %d out of range", features);
    const std::vector<std::string_view> lines = reftext::SplitAtLineFeeds(text);
    std::size_t next = 0;
    const auto nextLine = [&]() {
        if (next >= lines.size()) RaiseError("End of stream reached");
        return reftext::WithoutCarriageReturn(lines[next++]);
    };
    for (int32_t f = 0; f < features; ++f) {
        sPartFeature feature;
        // Blank lines are skipped only before a name. At the end of the text nextLine raises,
        // which also ends the loop below.
        std::string_view name = nextLine();
        while (reftext::Trim(name).empty()) name = nextLine();
        feature.name = std::string(reftext::Trim(name).substr(0, kMaxFeatureNameChars));
        reftext::cNumberScanner header(nextLine());
        int32_t count = 0;
        if (!header.Int(count) || !header.Real(feature.value)) RaiseError("Error reading double value");
        if (count < 1 || count > kMaxFeaturePoints) RaiseError("Point count %d out of range", count);
        for (int32_t i = 0; i < count; ++i) {
            reftext::cNumberScanner numbers(nextLine());
            sGeoPoint p;
            if (!numbers.Real(p.x) || !numbers.Real(p.y) || !numbers.Real(p.z))
                RaiseError("Error reading double value");
            feature.points.push_back(p);
        }
        // Each pair is stored once: 4 points give 6 distances. MatchPart uses them to reject a
        // rest before trying assignments.
        for (std::size_t i = 0; i < feature.points.size(); ++i)
            for (std::size_t j = i + 1; j < feature.points.size(); ++j)
                feature.pairDistances.push_back(GeoDistance(feature.points[i], feature.points[j]));
        pattern.features.push_back(std::move(feature));
    }
}

}  // namespace

// For a part locator firstCount is the number of features and secondCount is unused. A kind not
// listed here gives an empty pattern.
sSeatPattern LoadSeatPattern(int32_t kind, int32_t firstCount, int32_t secondCount,
                             std::string_view pointData)
{
    sSeatPattern pattern;
    cPointDataReader reader(pointData);
    switch (kind) {
        case REFERENCE_GRID_LOCATOR:
            LoadGrid(pattern, CheckedSeatCount(firstCount, secondCount), reader);
            break;
        case REFERENCE_SPACE_LOCATOR:
        case REFERENCE_TOOL_LOCATOR:
            LoadSpaceOrTool(pattern, CheckedSeatCount(firstCount, secondCount),
                            kind == REFERENCE_TOOL_LOCATOR, reader);
            break;
        case REFERENCE_PART_LOCATOR:
            LoadPart(pattern, firstCount, pointData);
            break;
        default:
            break;
    }
    return pattern;
}
