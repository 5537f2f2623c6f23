/*
 * Walks the camera picture once and folds each pixel into the single target pixel it falls on, so
 * the work grows with the source and not with the widget.
 */
#include "ui/scanning/stripe_image.h"

#include <algorithm>
#include <vector>

namespace ui {

QImage ShrinkKeepingLight(const QImage& picture, QSize size)
{
    if (picture.isNull() || size.isEmpty()) return {};
    if (picture.width() <= size.width() && picture.height() <= size.height())
        return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QImage shrunk(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels. Black is the lowest value per colour, so the first
    // source pixel to arrive always wins the maximum below.
    shrunk.fill(Qt::black);
    // The target column of every source column, then rows likewise.
    std::vector<int> columnOf(static_cast<std::size_t>(source.width()));
    // The product is taken in 64 bits and divided last: for 1280 columns shrunk to 320, column
    // 1279 gives 1279 * 320 / 1280 = 319, the last valid index.
    for (int x = 0; x < source.width(); ++x)
        columnOf[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<int64_t>(x) * size.width() / source.width());
    for (int y = 0; y < source.height(); ++y) {
        const int row = static_cast<int>(static_cast<int64_t>(y) * size.height() / source.height());
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(shrunk.scanLine(row));
        for (int x = 0; x < source.width(); ++x) {
            QRgb& target = to[columnOf[static_cast<std::size_t>(x)]];
            target = qRgb(std::max(qRed(target), qRed(from[x])), std::max(qGreen(target), qGreen(from[x])),
                          std::max(qBlue(target), qBlue(from[x])));
        }
    }
    return shrunk;
}

}  // namespace ui
