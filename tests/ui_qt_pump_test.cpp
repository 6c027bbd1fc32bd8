// The window's pump: one call handles what is pending, also nested inside a
// handler, as the players' waiting loops need.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "ui/qt_pump.h"

namespace {

TEST(QtPump, OneCallHandlesEveryPendingEvent) {
  QtPump pump(0);
  while (QtPump::elaboraEventi()) {
  }
  int handled = 0;
  QObject target;
  for (int i = 0; i < 3; ++i) QMetaObject::invokeMethod(&target, [&] { ++handled; }, Qt::QueuedConnection);
  pump.pumpOne();
  EXPECT_EQ(handled, 3);
  EXPECT_FALSE(QtPump::elaboraEventi());  // nothing left
}

TEST(QtPump, EventsPostedByAHandlerAreHandledByANestedCall) {
  QtPump pump(0);
  QObject target;
  std::vector<std::string> order;
  QMetaObject::invokeMethod(
      &target,
      [&] {
        order.push_back("outer begins");
        QMetaObject::invokeMethod(&target, [&] { order.push_back("nested"); }, Qt::QueuedConnection);
        for (int i = 0; i < 3 && order.size() < 2; ++i) pump.pumpOne();  // as a player waiting
        order.push_back("outer ends");
      },
      Qt::QueuedConnection);
  pump.pumpOne();
  EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "nested", "outer ends"}));
}

TEST(QtPump, TimersFireThroughThePump) {
  QtPump pump;
  int fired = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
  timer.start();
  for (int i = 0; i < 100 && fired < 3; ++i) pump.pumpOne();
  EXPECT_GE(fired, 3);
}

}  // namespace
