/*
 * Shows either a message or a picture. set_picture and set_message each replace the other, drop
 * the cached pixmap and request a new layout and repaint. paintEvent scales the picture's logical
 * size into picture_rect, paints it once into a pixmap at device pixels, and reuses that pixmap
 * until its pixel size changes.
 */
#include "workbench/picture_view.h"

#include <QPainter>
#include <QSizePolicy>
#include <algorithm>

namespace molan::workbench {

picture_view::picture_view(fit how, QWidget* parent) : QWidget(parent), fit_(how) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Only width mode trades height for width; whole mode just expands.
  policy.setHeightForWidth(fit_ == fit::width);
  setSizePolicy(policy);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
}

void picture_view::set_picture(QSize size, paint_function paint) {
  size_ = size;
  paint_ = std::move(paint);
  message_.clear();
  cache_ = {};
  updateGeometry();
  update();
}

void picture_view::set_message(const QString& message) {
  size_ = {};
  paint_ = nullptr;
  message_ = message;
  cache_ = {};
  updateGeometry();
  update();
}

bool picture_view::hasHeightForWidth() const { return fit_ == fit::width && !size_.isEmpty(); }

int picture_view::heightForWidth(int width) const {
  // 200 is the height used while a message is shown.
  if (size_.isEmpty()) return 200;
  // For example, an 800×1200 picture in a 400-wide view is 600 high.
  return width * size_.height() / size_.width();
}

QSize picture_view::sizeHint() const { return {600, 400}; }

QRectF picture_view::picture_rect() const {
  if (size_.isEmpty()) return {};
  double scale = static_cast<double>(width()) / size_.width();
  // Whole mode takes the smaller of the two scales, so the picture fits both ways and is centred
  // with margins.
  if (fit_ == fit::whole) scale = std::min(scale, static_cast<double>(height()) / size_.height());
  const QSizeF shown = QSizeF(size_) * scale;
  return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void picture_view::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!paint_) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, message_);
    return;
  }
  const QRectF shown = picture_rect();
  const double ratio = devicePixelRatioF();
  const QSize pixels = (shown.size() * ratio).toSize();
  // A view of zero size paints nothing.
  if (pixels.isEmpty()) return;
  // A new pixel size, whether from a resize or a different device pixel ratio, redraws the cache.
  if (cache_.size() != pixels) {
    cache_ = QPixmap(pixels);
    cache_.setDevicePixelRatio(ratio);
    cache_.fill(Qt::white);
    QPainter picture(&cache_);
    picture.scale(shown.width() / size_.width(), shown.height() / size_.height());
    paint_(picture);
  }
  painter.drawPixmap(shown.topLeft(), cache_);
}

}  // namespace molan::workbench
