// A picture of the workbench (the word cloud, the bar chart) shown in a widget: drawn by a
// paint function at its logical size, scaled to fit, and kept as a pixmap until the picture
// or the widget's size changes.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "pictures/picture_files.h"

namespace molan::workbench {

class picture_view : public QWidget {
 public:
  // How the picture fits the widget.
  enum class fit {
    whole,  // all of it, centred
    width,  // the widget's width; the height follows (in a scroll area)
  };

  explicit picture_view(fit how, QWidget* parent = nullptr);

  // Shows the picture of size that paint draws.
  void set_picture(QSize size, paint_function paint);
  // Shows message in place of a picture.
  void set_message(const QString& message);
  // The message shown, empty while a picture is.
  const QString& message() const { return message_; }

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF picture_rect() const;

  fit fit_;
  QSize size_;
  paint_function paint_;
  QString message_;
  QPixmap cache_;  // the picture as last drawn, at the size of picture_rect()
};

}  // namespace molan::workbench
