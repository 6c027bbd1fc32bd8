// The window's pump: one call handles what is pending, also nested inside a
// handler, as the players' waiting loops need; on the machine it takes the
// players' deadlines as the console pump does, and handles events while it
// sleeps towards them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <vector>

#include "platform/machine/real_platform.h"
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

using Orologio = std::chrono::steady_clock;

// The machine on its silent sink, with the window's pump in use.
struct MacchinaConQtPump {
  RealPlatform machine{silenziosa()};
  QtPump pump;
  Platform p;
  MacchinaConQtPump() {
    p = machine.platform();
    p.pump = machine.usePump(pump);
  }
  static RealtimeAudioEngine::Options silenziosa() {
    RealtimeAudioEngine::Options o;
    o.silent = true;
    return o;
  }
};

// A player's deadline, told through the platform, is where the pumps of its
// wait end: never in the step before it, at it or after it at last, and a
// step or more before it on the way.
TEST(QtPump, ThePlayersDeadlinesAreItsWakeUpTimes) {
  MacchinaConQtPump m;
  while (QtPump::elaboraEventi()) {
  }
  const auto passo = std::chrono::milliseconds(QtPump::kPassoMs);
  for (double dopoUs : {0.0, 2500.0, 9900.0, 25300.0, 47000.0}) {
    const uint32_t origine = m.p.clock->nowMs();
    const Orologio::time_point t =
        m.machine.clock().inizioDi(origine) + std::chrono::nanoseconds(int64_t(dopoUs * 1000));
    std::vector<Orologio::time_point> ritorni;
    do {
      m.p.scadenze->attesa(origine, dopoUs);
      m.p.pump->pumpOne();
      ritorni.push_back(Orologio::now());
    } while (ritorni.back() < t && ritorni.size() < 1000);
    ASSERT_GE(ritorni.back(), t) << dopoUs;
    for (size_t i = 0; i + 1 < ritorni.size(); ++i)
      EXPECT_GE(t - ritorni[i], passo) << dopoUs << " us: pump " << i << " returned within a step of the deadline";
  }
}

// Events that come while the pump sleeps towards a far wake-up time are
// handled as they come and end the pump; in the last step they wait, the
// pump returns at the wake-up time, and the next one handles them.
TEST(QtPump, EventsAreHandledWhileItSleepsTowardsAWakeUpTime) {
  QtPump pump;
  while (QtPump::elaboraEventi()) {
  }
  struct Row {
    int eventoMs, svegliaMs;
    bool finoAllaSveglia;
  } rows[] = {{30, 2000, false}, {3, 8, true}};
  for (const Row& r : rows) {
    bool gestito = false;
    QTimer::singleShot(std::chrono::milliseconds(r.eventoMs), Qt::PreciseTimer, [&] { gestito = true; });
    const Orologio::time_point t = Orologio::now() + std::chrono::milliseconds(r.svegliaMs);
    int pompe = 0;
    while (!gestito && Orologio::now() < t) {
      pump.svegliaAlle(t);
      pump.pumpOne();
      ++pompe;
    }
    EXPECT_EQ(gestito, !r.finoAllaSveglia) << r.eventoMs;
    EXPECT_EQ(Orologio::now() >= t, r.finoAllaSveglia) << r.eventoMs;
    pump.pumpOne();
    EXPECT_TRUE(gestito) << r.eventoMs;
    EXPECT_LE(pompe, r.eventoMs / QtPump::kPassoMs + 1) << r.eventoMs;
  }
}

// A player that must go on at once is not kept by a slow event (a redraw)
// right after a pump that handled events: the event waits for a later pump,
// kRinvioMs later at most, and a pump without a wake-up time handles it.
TEST(QtPump, APumpDueAtOnceLeavesEventsHandledJustBeforeForLater) {
  QtPump pump;
  while (QtPump::elaboraEventi()) {
  }
  const auto t = Orologio::now() + std::chrono::milliseconds(QtPump::kRinvioMs);
  pump.pumpOne();  // handles events now
  bool gestito = false;
  QObject target;
  QMetaObject::invokeMethod(&target, [&] { gestito = true; }, Qt::QueuedConnection);
  pump.svegliaAlle(Orologio::now());
  pump.pumpOne();
  EXPECT_FALSE(gestito) << "handled by a pump due at once";
  while (!gestito && Orologio::now() < t + std::chrono::milliseconds(QtPump::kRinvioMs)) {
    pump.svegliaAlle(Orologio::now());
    pump.pumpOne();
  }
  EXPECT_TRUE(gestito);
  EXPECT_GE(Orologio::now(), t) << "handled within kRinvioMs of the last pump that handled events";
  gestito = false;
  QMetaObject::invokeMethod(&target, [&] { gestito = true; }, Qt::QueuedConnection);
  pump.pumpOne();
  EXPECT_TRUE(gestito) << "a pump without a wake-up time";
}

}  // namespace
