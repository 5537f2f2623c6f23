/*
 * Turns a camera frame into a finished image file in memory. FrameToImage makes an image that owns
 * its pixels, ShapeImage crops, stretches and flips it, DrawLogo and DrawCaption paint onto the
 * result, and EncodeImage picks the format from the file name. The drawing steps belong after
 * ShapeImage: the caption is laid out for the options' image size, and a later flip would mirror
 * the text. Logo and caption share a 3 x 3 grid of positions, numbered 0 to 8 row by row.
 */
#include "ui/video/video_image.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <algorithm>

#include "ui/video/gif_encoder.h"

namespace ui {

namespace {

// The lowest byte is red and the third one blue, the reverse of QRgb: 0xFF8000 gives red 0, green
// 128, blue 255.
QColor FromColorRef(uint32_t colour, int alpha = 255)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF), alpha);
}

// Column and row (0, 1, 2) of a grid position.
int Column(int32_t position)
{
    return position % 3;
}
// Position 5 is row 1, column 2: the right edge, halfway down.
int Row(int32_t position)
{
    return position / 3;
}

// Where on one axis a thing of `size` goes in `room`: start, centre or end.
int Place(int cell, int room, int size)
{
    // A size of 100 in a room of 640 starts at 0, 270 or 540. A thing larger than the room gets a
    // negative start when centred or put at the end, so it is cut off at the image's edge.
    return cell == 0 ? 0 : cell == 1 ? (room - size) / 2 : room - size;
}

// The file name's text after its last "."; false when the name has no ".".
bool Extension(const std::string& path, std::string& extension)
{
    // The folder part goes first, so that a dot in a folder name is not taken for an extension.
    // "a.b/cam" has none, "cam.1.JPG" gives "jpg", and "cam." gives an empty one, which
    // EncodeImage rejects as unsupported.
    const auto slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    extension = QString::fromStdString(name.substr(dot + 1)).toLower().toStdString();
    return true;
}

}  // namespace

QImage FrameToImage(const platform::sVideoFrame& frame)
{
    // Three bytes make a pixel, so the width limit keeps a row's byte count within an int; both
    // limits also keep the casts below from overflowing.
    if (!platform::IsWholeFrame(frame) || frame.width > INT32_MAX / 3 || frame.height > INT32_MAX) return {};
    // QImage reads the caller's rows in place; copy() makes the image its own.
    return QImage(frame.pixels.data(), static_cast<int>(frame.width), static_cast<int>(frame.height),
                  static_cast<qsizetype>(frame.stride), QImage::Format_RGB888)
        .copy();
}

QImage ShapeImage(const QImage& frame, const sVideoCaptureOptions& options)
{
    // The crop comes before scaling and flipping, so its rectangle counts in pixels of the
    // unflipped camera frame.
    QImage source = frame;
    if (options.bCrop) {
        // Cut to the frame: in a 640 wide frame, left 600 and width 100 leave 40 columns. A
        // rectangle wholly outside leaves nothing, and the full frame is used instead.
        const QRect crop =
            QRect(options.nCropLeft, options.nCropTop, options.nCropWidth, options.nCropHeight) &
            frame.rect();
        if (!crop.isEmpty()) source = frame.copy(crop);
    }
    QImage image =
        source
            .scaled(options.ImageWidth, options.ImageHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888);
    if (options.FlipHorizontal || options.FlipVertical)
        image = image.mirrored(options.FlipHorizontal, options.FlipVertical);
    return image;
}

void DrawLogo(QImage& target, const sVideoCaptureOptions& options)
{
    if (options.sLogoFile.empty() || options.nLogoOpacity <= 0) return;
    QImage logo(QString::fromStdString(options.sLogoFile));
    if (logo.isNull()) return;
    // With 32 bits a pixel, the loop below can treat a row as QRgb values and make single pixels
    // transparent.
    logo = logo.convertToFormat(QImage::Format_ARGB32);
    if (options.bLogoColorKey) {
        // Brought into QRgb's byte order and stripped of alpha, so that pixels compare by colour
        // alone.
        const QRgb key = FromColorRef(options.crLogoColorKey).rgb() & 0xFFFFFF;
        for (int y = 0; y < logo.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(logo.scanLine(y));
            for (int x = 0; x < logo.width(); ++x)
                if ((row[x] & 0xFFFFFF) == key) row[x] = 0;
        }
    }
    int width = logo.width(), height = logo.height();
    // Mode 2 scales by percent. Mode 1 fits the logo to the image and keeps its proportions: 200 x
    // 100 on 640 x 480 first becomes 960 x 480, which is too wide, and then 640 x 320. Other modes
    // keep the logo's own size.
    if (options.nLogoSizeMode == 2) {
        width = width * options.nLogoScale / 100;
        height = height * options.nLogoScale / 100;
    } else if (options.nLogoSizeMode == 1 && logo.height() > 0) {
        height = target.height();
        width = logo.width() * height / logo.height();
        if (width > target.width() && logo.width() > 0) {
            width = target.width();
            height = logo.height() * width / logo.width();
        }
    }
    if (width <= 0 || height <= 0) return;
    int x = 0, y = 0;
    // A position outside the grid leaves the logo at the top left.
    if (options.nLogoPosition >= 0 && options.nLogoPosition <= 8) {
        x = Place(Column(options.nLogoPosition), target.width(), width);
        y = Place(Row(options.nLogoPosition), target.height(), height);
    }
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(std::min(options.nLogoOpacity, 100) / 100.0);
    painter.drawImage(QRectF(x, y, width, height), logo,
                      QRectF(0.5, 0.5, logo.width() - 1, logo.height() - 1));
}

QString CaptionDateTime(const sVideoCaptureOptions& options, const QDateTime& now)
{
    const QLocale locale = QLocale::system();
    QString line;
    // The separator needs both parts; with neither, the line is empty and DrawCaption adds nothing
    // for it.
    if (options.bShowDate) line += locale.toString(now.date(), QLocale::LongFormat);
    if (options.bShowDate && options.bShowTime) line += " - ";
    if (options.bShowTime) line += locale.toString(now.time(), QLocale::ShortFormat);
    return line;
}

void DrawCaption(QImage& target, const sVideoCaptureOptions& options, const QString& dateTime)
{
    QString text = QString::fromStdString(options.sCaptionText);
    if (!dateTime.isEmpty()) {
        if (!text.isEmpty()) text += '\n';
        text += dateTime;
    }
    if (text.isEmpty()) return;
    QFont font(QString::fromStdString(options.sCaptionFont));
    // Qt refuses a pixel size of 0 or less.
    font.setPixelSize(std::max(1, options.nCaptionFontSize));
    font.setBold(options.bCaptionBold);
    font.setItalic(options.bCaptionItalic);
    font.setUnderline(options.bCaptionUnderline);
    font.setStrikeOut(options.bCaptionStrikeout);
    if (options.nCaptionRendering == 0) font.setStyleStrategy(QFont::NoAntialias);
    // Unlike the logo's, a position out of range moves to the nearest valid one: 12 becomes 8, the
    // bottom right.
    const int position = std::clamp(options.nCaptionPosition, 0, 8);
    const int column = Column(position);
    const Qt::Alignment align = column == 1 ? Qt::AlignHCenter : column == 2 ? Qt::AlignRight : Qt::AlignLeft;
    QPainter painter(&target);
    painter.setFont(font);
    painter.setRenderHint(QPainter::TextAntialiasing, options.nCaptionRendering != 0);
    const QRect layout(0, 0, options.ImageWidth, options.ImageHeight);
    // Measured at the top, then moved down by row: a box 40 high in an image of 480 moves by 220
    // for the middle and by 440 for the bottom.
    QRect box = painter.boundingRect(layout, static_cast<int>(align | Qt::AlignTop), text);
    const int row = Row(position);
    if (row == 1) box.translate(0, (layout.height() - box.height()) / 2);
    if (row == 2) box.translate(0, layout.height() - box.height());
    // Background 0 is opaque and 1 about half transparent; other values draw none.
    if (options.nCaptionBackground == 0 || options.nCaptionBackground == 1)
        painter.fillRect(
            box, FromColorRef(options.crCaptionBackground, options.nCaptionBackground == 0 ? 255 : 127));
    const int flags = static_cast<int>(align | Qt::AlignTop);
    // The shadow is drawn first, in the background colour and at the box itself. The text then
    // goes over it 1.5 pixels up and left, which leaves the shadow visible at the lower right.
    if (options.bCaptionShadow) {
        painter.setPen(FromColorRef(options.crCaptionBackground, 192));
        painter.drawText(box, flags, text);
    }
    painter.setPen(FromColorRef(options.crCaptionText));
    painter.drawText(QRectF(box).translated(-1.5, -1.5), flags, text);
}

bool EncodeImage(const QImage& image, const std::string& path, int32_t jpegQuality, QByteArray& bytes,
                 std::string& error)
{
    std::string extension;
    if (!Extension(path, extension)) {
        error = "Invalid file name";
        return false;
    }
    // GIF has its own encoder, which takes no quality.
    if (extension == "gif") return EncodeGif(image, bytes, error);
    const char* format = extension == "jpeg" || extension == "jpg" ? "jpeg"
                         : extension == "bmp"                      ? "bmp"
                                                                   : nullptr;
    if (format == nullptr) {
        error = "Unsupported format";
        return false;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Quality matters to JPEG alone here. The clamp also keeps out -1, which Qt reads as its
    // default quality.
    if (extension != "bmp") writer.setQuality(std::clamp(jpegQuality, 0, 100));
    if (!writer.write(image)) {
        error = "image->Save -> " + writer.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace ui
