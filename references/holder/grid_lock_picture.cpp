/*
 * Draws a locator's seat grid into a recorded metafile and puts the recorded bytes in place of the
 * target file's content. The background rectangle goes down first, then one ellipse per seat on
 * top of it, green when the seat's index is among the matched ones and white otherwise. A grid
 * without columns or rows yields the bare background.
 */
#include "references/holder/grid_lock_picture.h"

#include <algorithm>

#include "platform/desktop/metafile.h"
#include "platform/io/file_replace.h"
#include "references/components/vaq.h"

namespace {

constexpr int16_t kWidth = 800;
constexpr int16_t kHeight = 300;
constexpr int16_t kMargin = 20;
constexpr uint32_t kBackground = 0x00E0E0E0;  // RGB(224, 224, 224)
constexpr uint32_t kGreen = 0x0000FF00;       // RGB(0, 255, 0)
constexpr uint32_t kWhite = 0x00FFFFFF;

}  // namespace

bool WriteGridLockPicture(const cVAQ& locator, const std::filesystem::path& path)
{
    const int columns = locator.m_nFirstCount;
    const int rows = locator.m_nSecondCount;
    platform::cMetafileRecorder picture(kWidth, kHeight);
    picture.SelectPen(platform::ePenStyle::Null, 0, kBackground);
    picture.SelectSolidBrush(kBackground);
    picture.Rectangle(0, 0, kWidth, kHeight);
    picture.SelectPen(platform::ePenStyle::Dash, 1, kGreen);
    uint32_t fill = kBackground;
    if (columns > 0 && rows > 0) {
        // The n ellipses and the n - 1 gaps between them are equally wide, hence 2n - 1 parts
        // inside the margins. Four columns give (800 - 40) / 7 = 108, so the left edges are 20,
        // 236, 452 and 668.
        const int width = (kWidth - 2 * kMargin) / (2 * columns - 1);
        const int height = (kHeight - 2 * kMargin) / (2 * rows - 1);
        for (int column = 0; column < columns; ++column)
            for (int row = 0; row < rows; ++row) {
                // Rows are counted from the top; seat indices from the bottom row.
                const int seat = column * rows + (rows - 1 - row);
                const bool matched =
                    std::find(std::begin(locator.m_nMatchedIndices), std::end(locator.m_nMatchedIndices),
                              seat) != std::end(locator.m_nMatchedIndices);
                // fill starts as the background colour, which is neither green nor white, so the
                // first ellipse selects its brush and later ones do so on a change.
                if (fill != (matched ? kGreen : kWhite)) {
                    fill = matched ? kGreen : kWhite;
                    picture.SelectSolidBrush(fill);
                }
                const int left = kMargin + 2 * column * width;
                const int top = kMargin + 2 * row * height;
                picture.Ellipse(static_cast<int16_t>(left), static_cast<int16_t>(top),
                                static_cast<int16_t>(left + width), static_cast<int16_t>(top + height));
            }
    }
    return platform::ReplaceFileContent(path, picture.Bytes());
}
