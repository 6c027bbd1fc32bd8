#include "ui/qt_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <ctime>

QtPump::QtPump(int idleUs) : idleUs_(idleUs < 0 ? 0 : (idleUs > 1000 ? 1000 : idleUs)) {}

bool QtPump::elaboraEventi() {
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  if (!d) return false;
  return d->processEvents(QEventLoop::AllEvents);
}

void QtPump::pumpOne() {
  if (elaboraEventi() || idleUs_ == 0) return;
  timespec ts = {};
  ts.tv_nsec = idleUs_ * 1000L;
  nanosleep(&ts, nullptr);
}
