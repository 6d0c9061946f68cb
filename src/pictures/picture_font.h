// The CJK font every picture is drawn in.
#pragma once

#include <QFont>

namespace molan {

// The family of the pictures' font (Debian's fonts-wqy-microhei).
inline constexpr char picture_font_family[] = "WenQuanYi Micro Hei";

// The pictures' font at pixel_size, never replaced by another font for a character it
// lacks. Needs a QGuiApplication. Throws picture_error when the font is not installed.
QFont picture_font(int pixel_size);

}  // namespace molan
