// Small helpers shared by the window's tests.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "window_host.h"

namespace mcuclean::testing {

inline QByteArray readBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<cannot read " + QFile::encodeName(path) + ">";
  return file.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A path as the window stores it.
inline std::string pathBytes(const QString& path) { return mcuclean::pathBytesOf(path); }

// A stored path as the window shows it.
inline QString shown(const std::string& path) { return mcuclean::pathTextOf(path); }

// Calls `answer` once with the first modal widget of type T that opens, from
// the event loop of whatever modal dialog is running. The returned flag tells
// whether it was called.
template <class T>
std::shared_ptr<bool> whenModal(std::function<void(T*)> answer) {
  auto called = std::make_shared<bool>(false);
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, called] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    *called = true;
    answer(modal);
  });
  timer->start();
  return called;
}

// Top-level widgets still alive: none may outlive a test.
inline QStringList leftoverWindows() {
  QStringList names;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    names << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
  }
  return names;
}

}  // namespace mcuclean::testing
