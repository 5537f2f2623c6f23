#pragma once
// The images' bitmaps: the pictures the controls draw from a Pellkit::CImage
// (the scanners' stripe images) and from a cTGAImage (the arm pictures), as the
// device-independent bitmap of each would show them: CImage rows from the top, 8-bit
// grey through its grey palette or 24-bit; TGA rows from the bottom, 8-bit through
// the file's colour map, 16-bit 5-5-5, 24- and 32-bit; the bytes of a pixel are
// blue, green, red as a bitmap reads them. Rows are read as the holders store them
// (no padding), never past their buffers. A null image when there is nothing to
// show.

#include <QImage>

class cTGAImage;
namespace Pellkit {
class CImage;
}

namespace ui {

QImage CreateHBitmap(Pellkit::CImage& image);
QImage CreateBitmap(const cTGAImage& image);

}  // namespace ui
