#pragma once
// A Windows metafile recorder, the stand-in for a GDI metafile device context: it
// records pens, brushes, rectangles and ellipses in logical units and saves them
// as a placeable metafile (".wmf") that picture viewers and the on-screen display
// read. Colours are COLORREF values (0x00BBGGRR).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

enum class ePenStyle : uint16_t { Solid = 0, Dash = 1, Null = 5 };

class cMetafileRecorder {
public:
    // A drawing surface of width x height logical units (at most 32,767 each).
    cMetafileRecorder(int16_t width, int16_t height);

    // Each creates an object and selects it into the surface, replacing (and
    // deleting) the pen or brush selected before.
    void SelectPen(ePenStyle style, int16_t width, uint32_t colour);
    void SelectSolidBrush(uint32_t colour);
    void Rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
    void Ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom);

    // The placeable metafile's bytes.
    std::string Bytes() const;

private:
    void Record(uint16_t function, const std::vector<uint16_t>& parameters);
    uint16_t CreateObject(uint16_t function, const std::vector<uint16_t>& parameters);
    void ReplaceSelected(int& selected, uint16_t index);

    int16_t m_width;
    int16_t m_height;
    std::vector<uint16_t> m_records;  // the records after the header, in 16-bit words
    uint32_t m_maxRecordWords = 3;    // the end record
    std::vector<bool> m_objects;      // the object table: slot in use
    int m_pen = -1;
    int m_brush = -1;
};

}  // namespace platform
