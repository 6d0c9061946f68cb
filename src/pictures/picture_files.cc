/*
 * Turns a paint function into PNG or SVG bytes and writes them to a file chosen by extension. The
 * paint function is always called with a painter in logical pixels: the PNG image has twice the
 * pixels with a device pixel ratio of 2, and the SVG has a view box of the logical size.
 * write_picture encodes the whole picture in memory first and writes it only at the end.
 */
#include "pictures/picture_files.h"

#include <QBuffer>
#include <QSvgGenerator>
#include <algorithm>
#include <string>

#include "files/atomic_file.h"
#include "pictures/palettes.h"

namespace molan {

QImage picture_image(QSize size, const paint_function& paint) {
  // Twice the pixels with a ratio of 2 lets the paint function draw in logical units while the PNG
  // keeps the finer detail.
  QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  // The white fill gives the PNG an opaque background before painting starts.
  image.fill(Qt::white);
  QPainter painter(&image);
  paint(painter);
  return image;
}

QByteArray picture_png(QSize size, const paint_function& paint) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The image is built and encoded in one step; a failed encoding throws rather than returning
  // empty bytes.
  if (!picture_image(size, paint).save(&buffer, "PNG")) {
    throw picture_error("picture error: the PNG could not be encoded");
  }
  return bytes;
}

QByteArray picture_svg(QSize size, const QString& title, const paint_function& paint) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setResolution(96);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(title);
  svg.setDescription(QStringLiteral("墨岚"));
  {
    QPainter painter(&svg);
    paint(painter);
  }
  return bytes;
}

void write_picture(const std::filesystem::path& path, QSize size, const QString& title,
                   const paint_function& paint) {
  // The extension is lowered first, so ".PNG" and ".Svg" match too.
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  QByteArray bytes;
  if (extension == ".png") {
    bytes = picture_png(size, paint);
  } else if (extension == ".svg") {
    bytes = picture_svg(size, title, paint);
  } else {
    throw picture_error("picture error: '" + path.string() + "' ends neither in .png nor in .svg");
  }
  // The picture is fully encoded before anything touches the file, so an encoding error leaves the
  // old file in place.
  write_file_atomically(path, std::string_view(bytes.constData(), bytes.size()));
}

}  // namespace molan
