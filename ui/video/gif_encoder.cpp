#include "ui/video/gif_encoder.h"

#include <gif_lib.h>

#include <vector>

namespace ui {

namespace {

int AppendToArray(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

}  // namespace

bool EncodeGif(const QImage& image, QByteArray& bytes, std::string& error)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width(), height = rgb.height();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    for (int y = 0; y < height; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            red[at] = row[3 * x];
            green[at] = row[3 * x + 1];
            blue[at] = row[3 * x + 2];
        }
    }
    int colours = 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &colours, red.data(),
                          green.data(), blue.data(), indices.data(), palette.data()) != GIF_OK) {
        error = "GifQuantizeBuffer failed";
        return false;
    }
    QByteArray out;
    int code = 0;
    GifFileType* gif = EGifOpen(&out, AppendToArray, &code);
    if (gif == nullptr) {
        error = std::string("EGifOpen -> ") + GifErrorString(code);
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    bool written = map != nullptr && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
                   EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; written && y < height; ++y)
        written =
            EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                        width) == GIF_OK;
    if (!written) error = std::string("EGifPut -> ") + GifErrorString(gif->Error);
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &code) != GIF_OK && written) {
        error = std::string("EGifCloseFile -> ") + GifErrorString(code);
        written = false;
    }
    if (written) bytes = out;
    return written;
}

}  // namespace ui
