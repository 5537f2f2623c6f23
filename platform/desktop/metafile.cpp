/*
 * Builds a Windows metafile in memory as 16-bit words. Drawing calls append records to m_records,
 * while m_objects mirrors the slot table a player of the file will keep, so that select and delete
 * records name the right index. Bytes puts the headers before the records and an end record after
 * them, low byte first; it changes no state, so drawing can go on afterwards.
 */
#include "platform/desktop/metafile.h"

#include <algorithm>

namespace platform {
namespace {

constexpr uint16_t META_SETWINDOWORG = 0x020B;
constexpr uint16_t META_SETWINDOWEXT = 0x020C;
constexpr uint16_t META_SELECTOBJECT = 0x012D;
constexpr uint16_t META_DELETEOBJECT = 0x01F0;
constexpr uint16_t META_CREATEPENINDIRECT = 0x02FA;
constexpr uint16_t META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr uint16_t META_RECTANGLE = 0x041B;
constexpr uint16_t META_ELLIPSE = 0x0418;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint16_t kUnitsPerInch = 96;

void PutWord(std::string& out, uint16_t word)
{
    out += static_cast<char>(word & 0xFF);
    out += static_cast<char>(word >> 8);
}

void PutDword(std::string& out, uint32_t value)
{
    PutWord(out, static_cast<uint16_t>(value & 0xFFFF));
    PutWord(out, static_cast<uint16_t>(value >> 16));
}

uint16_t Low(uint32_t value)
{
    return static_cast<uint16_t>(value & 0xFFFF);
}

uint16_t High(uint32_t value)
{
    return static_cast<uint16_t>(value >> 16);
}

}  // namespace

cMetafileRecorder::cMetafileRecorder(int16_t width, int16_t height) : m_width(width), m_height(height)
{
    Record(META_SETWINDOWORG, {0, 0});
    // Metafile records hold parameters in the reverse order of the GDI call, so the height comes
    // before the width.
    Record(META_SETWINDOWEXT, {static_cast<uint16_t>(height), static_cast<uint16_t>(width)});
}

void cMetafileRecorder::Record(uint16_t function, const std::vector<uint16_t>& parameters)
{
    // The size counts the whole record: two words for itself, one for the function, then the
    // parameters. A rectangle has 3 + 4 = 7 words.
    const uint32_t words = 3 + static_cast<uint32_t>(parameters.size());
    m_records.push_back(Low(words));
    m_records.push_back(High(words));
    m_records.push_back(function);
    m_records.insert(m_records.end(), parameters.begin(), parameters.end());
    m_maxRecordWords = std::max(m_maxRecordWords, words);
}

uint16_t cMetafileRecorder::CreateObject(uint16_t function, const std::vector<uint16_t>& parameters)
{
    // A new object takes the lowest free slot of the table.
    const auto free = std::find(m_objects.begin(), m_objects.end(), false);
    // With no free slot this is the old table size, the very slot push_back then adds. It is
    // computed first because push_back may invalidate the iterator.
    const auto index = static_cast<uint16_t>(free - m_objects.begin());
    if (free == m_objects.end())
        m_objects.push_back(true);
    else
        *free = true;
    // The record carries no index; a player assigns slots by the same lowest-free rule, so the two
    // tables agree only while each creation and deletion is recorded in order.
    Record(function, parameters);
    return index;
}

void cMetafileRecorder::ReplaceSelected(int& selected, uint16_t index)
{
    // The new object is selected before the old one is deleted, so a selected object is never
    // deleted. Both hold slots for a moment: a pen takes 0, a brush 1, the next pen 2, which frees
    // 0 for the object after it.
    Record(META_SELECTOBJECT, {index});
    // A negative value means that nothing was selected yet, so there is nothing to delete.
    if (selected >= 0) {
        Record(META_DELETEOBJECT, {static_cast<uint16_t>(selected)});
        m_objects[static_cast<std::size_t>(selected)] = false;
    }
    selected = index;
}

void cMetafileRecorder::SelectPen(ePenStyle style, int16_t width, uint32_t colour)
{
    // The width is stored as a point, hence the 0 after it for the unused y.
    const uint16_t index = CreateObject(
        META_CREATEPENINDIRECT,
        {static_cast<uint16_t>(style), static_cast<uint16_t>(width), 0, Low(colour), High(colour)});
    ReplaceSelected(m_pen, index);
}

void cMetafileRecorder::SelectSolidBrush(uint32_t colour)
{
    const uint16_t index = CreateObject(META_CREATEBRUSHINDIRECT, {0, Low(colour), High(colour), 0});
    ReplaceSelected(m_brush, index);
}

void cMetafileRecorder::Rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    // Reversed order again: bottom, right, top, left.
    Record(META_RECTANGLE, {static_cast<uint16_t>(bottom), static_cast<uint16_t>(right),
                            static_cast<uint16_t>(top), static_cast<uint16_t>(left)});
}

void cMetafileRecorder::Ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    Record(META_ELLIPSE, {static_cast<uint16_t>(bottom), static_cast<uint16_t>(right),
                          static_cast<uint16_t>(top), static_cast<uint16_t>(left)});
}

std::string cMetafileRecorder::Bytes() const
{
    std::string out;
    // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
    const uint16_t placeable[10] = {Low(kPlaceableKey),
                                    High(kPlaceableKey),
                                    0,
                                    0,
                                    0,
                                    static_cast<uint16_t>(m_width),
                                    static_cast<uint16_t>(m_height),
                                    kUnitsPerInch,
                                    0,
                                    0};
    // The checksum is the XOR of the ten header words before it.
    uint16_t checksum = 0;
    for (const uint16_t word : placeable) {
        PutWord(out, word);
        checksum ^= word;
    }
    PutWord(out, checksum);
    // Metafile header: memory metafile, 9 words, version 3.0, size in words, object
    // count, largest record, no parameters.
    const uint32_t totalWords = 9 + static_cast<uint32_t>(m_records.size()) + 3;
    PutWord(out, 1);
    PutWord(out, 9);
    PutWord(out, 0x0300);
    PutDword(out, totalWords);
    // The table never shrinks, so its size is the highest number of slots in use at once, which a
    // player must provide.
    PutWord(out, static_cast<uint16_t>(m_objects.size()));
    PutDword(out, m_maxRecordWords);
    PutWord(out, 0);
    for (const uint16_t word : m_records) PutWord(out, word);
    // The end record.
    PutDword(out, 3);
    // Function 0 ends the file. This record's three words are the + 3 in totalWords, which leaves
    // out the placeable header.
    PutWord(out, 0);
    return out;
}

}  // namespace platform
