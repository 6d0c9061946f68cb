// Helpers for driving the workbench window in-process: modal windows answered as they show,
// text typed into a field, and a fixture whose settings live in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>

#include "test_support.h"
#include "workbench/main_window.h"

namespace molan::workbench {

// Runs action on the next modal window once it is shown (failing after 10 seconds).
inline void when_shown(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action, deadline] {
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible()) {
      if (std::chrono::steady_clock::now() < deadline) return;
      ADD_FAILURE() << "no window was shown";
    }
    timer->stop();
    timer->deleteLater();
    if (window) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
      action(window);
    }
  });
  timer->start(5);
}

// Types text into field character by character (QTest::keyClicks takes Latin-1 only).
inline void type_into(QWidget* field, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
  }
}

// A test with a scratch folder that also holds the window's settings, empty at the start.
class workbench_test : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((dir.path() / "settings").string()));
    QSettings(QStringLiteral("栖梧社"), QStringLiteral("墨岚工作台")).clear();
  }

  // Opens paths in window and waits until they are counted.
  void open_and_count(main_window& window, const QStringList& paths,
                      const QString& encoding = "utf-8") {
    QSignalSpy counted(&window, &main_window::counted);
    window.open_paths(paths, encoding);
    ASSERT_TRUE(counted.wait(60000));
  }

  molan::testing::scratch_dir dir;
};

}  // namespace molan::workbench
