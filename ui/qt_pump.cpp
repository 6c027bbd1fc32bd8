#include "ui/qt_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <ctime>

namespace {
using Orologio = std::chrono::steady_clock;

void dormiFino(Orologio::time_point t) {
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec ts = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}
}  // namespace

QtPump::QtPump(int idleUs) : idleUs_(idleUs < 0 ? 0 : (idleUs > 1000 ? 1000 : idleUs)) {}

bool QtPump::elaboraEventi() {
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  if (!d) return false;
  return d->processEvents(QEventLoop::AllEvents);
}

bool QtPump::attendiEventi(Orologio::time_point t) {
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - Orologio::now()).count();
  if (!d || ms <= 0) return false;
  QTimer sveglia;
  sveglia.setTimerType(Qt::PreciseTimer);
  sveglia.setSingleShot(true);
  sveglia.start(static_cast<int>(ms));
  // A wake-up of the dispatcher that handled nothing is not an event.
  while (sveglia.isActive())
    if (d->processEvents(QEventLoop::WaitForMoreEvents) && sveglia.isActive()) return true;
  return false;
}

void QtPump::svegliaAlle(Orologio::time_point t) {
  sveglia_ = true;
  quando_ = t;
}

void QtPump::pumpOne() {
  const auto prima = Orologio::now();
  const auto passo = std::chrono::milliseconds(kPassoMs);
  // A caller due within a step is not kept by the events (a redraw takes
  // milliseconds, more on a loaded machine) when they were handled less
  // than kRinvioMs ago: they wait for a pump with time to spare.
  bool eventi = false;
  if (!sveglia_ || quando_ - prima > passo || prima - ultimiEventi_ >= std::chrono::milliseconds(kRinvioMs)) {
    eventi = elaboraEventi();
    ultimiEventi_ = prima;
  }
  if (!sveglia_) {
    if (eventi || idleUs_ == 0) return;
    timespec ts = {};
    ts.tv_nsec = idleUs_ * 1000L;
    nanosleep(&ts, nullptr);
    return;
  }
  sveglia_ = false;
  const auto adesso = Orologio::now();
  const auto resta = quando_ - adesso;
  if (resta <= resta.zero()) {
    if (eventi)
      giri_.lavora();
    else if (giri_.gira(adesso))
      dormiFino(adesso + std::chrono::microseconds(idleUs_));
    giri_.tornato(Orologio::now());
    return;
  }
  if (resta > passo) {
    // What the events did is the caller's to see at once.
    if (eventi) return;
    if (attendiEventi(quando_ - passo * ((resta - std::chrono::nanoseconds(1)) / passo))) return;
    if (quando_ - Orologio::now() > passo) return;
  }
  // The last step: the events wait, and the pump returns at the wake-up time.
  dormiFino(quando_);
}
