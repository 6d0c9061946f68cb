// Pictures as files: PNG at twice the logical pixel density, or SVG, written whole or not
// at all.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <filesystem>
#include <functional>

namespace molan {

// Draws a picture onto a painter whose device is the picture's logical size.
using paint_function = std::function<void(QPainter&)>;

// The picture as an image of twice size in pixels, with device pixel ratio 2.
QImage picture_image(QSize size, const paint_function& paint);

// The picture as the bytes of a PNG file of twice size in pixels.
QByteArray picture_png(QSize size, const paint_function& paint);

// The picture as the bytes of an SVG file of size, with title.
QByteArray picture_svg(QSize size, const QString& title, const paint_function& paint);

// Writes the picture to path as PNG or SVG by its extension (.png or .svg, any case),
// atomically. Throws picture_error for another extension and write_error when the file
// cannot be written; an old file at path is then left as it was.
void write_picture(const std::filesystem::path& path, QSize size, const QString& title,
                   const paint_function& paint);

}  // namespace molan
