#pragma once
// The picture a grab becomes: the frame (checked against its size) cropped,
// stretched to the image size, flipped, with the logo and the caption drawn on
// it, and encoded as JPEG, BMP or GIF by the file name's extension.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <string>

#include "platform/video/video_capture.h"
#include "ui/video/video_capture_options.h"

namespace ui {

// The frame as an image; a null image when its bytes do not cover its rows.
QImage FrameToImage(const platform::sVideoFrame& frame);

// Crop, size and flips of the options (the frame must not be null).
QImage ShapeImage(const QImage& frame, const sVideoCaptureOptions& options);

void DrawLogo(QImage& target, const sVideoCaptureOptions& options);
// `dateTime`: the date and time line that the options ask for (may be empty).
void DrawCaption(QImage& target, const sVideoCaptureOptions& options, const QString& dateTime);

// The caption's date and time line: long date, " - ", time, as shown.
QString CaptionDateTime(const sVideoCaptureOptions& options, const QDateTime& now);

// The encoded file for `path`; false with `error` ("Invalid file name",
// "Unsupported format" or the encoder's failure).
bool EncodeImage(const QImage& image, const std::string& path, int32_t jpegQuality, QByteArray& bytes,
                 std::string& error);

}  // namespace ui
