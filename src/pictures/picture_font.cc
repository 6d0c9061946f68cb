/*
 * Gives the pictures' single font at a pixel size, checking once per process that the family is
 * installed and throwing if not.
 */
#include "pictures/picture_font.h"

#include <QFontDatabase>
#include <QStringList>
#include <string>

#include "pictures/palettes.h"

namespace molan {

QFont picture_font(int pixel_size) {
  // Checked only on the first call; the font database must be available then, so a GUI application
  // has to exist by that time.
  static const bool installed = QFontDatabase::families().contains(picture_font_family);
  if (!installed) {
    throw picture_error(std::string("picture error: the font '") + picture_font_family +
                        "' is not installed (Debian package fonts-wqy-microhei)");
  }
  QFont font(picture_font_family);
  font.setPixelSize(pixel_size);
  // Without font merging, characters the font lacks are not drawn from another font.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

}  // namespace molan
