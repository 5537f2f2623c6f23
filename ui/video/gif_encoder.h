#pragma once
// GIF files through giflib: the image reduced to one 256-colour palette.

#include <QByteArray>
#include <QImage>
#include <string>

namespace ui {

bool EncodeGif(const QImage& image, QByteArray& bytes, std::string& error);

}  // namespace ui
