/*
 * Carries signals from handler context to the event loop through a non-blocking pipe: the handler
 * writes the signal number as one byte, and a socket notifier on the read end wakes the loop,
 * which runs the action. The pipe is shared by the whole file because a signal handler receives no
 * object pointer.
 */
#include "ui/fine_sessione.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/arresto.h"

namespace {
int tubo[2] = {-1, -1};
const int kSegnali[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
const size_t kNumSegnali = sizeof kSegnali / sizeof kSegnali[0];

extern "C" void alSegnale(int segnale) {
  // A load under way, during which the loop reads nothing, ends first.
  richiediArresto(segnale);
  const char c = static_cast<char>(segnale);
  ssize_t r = write(tubo[1], &c, 1);
  (void)r;
}
}  // namespace

struct SegnaliFineSessione::Salvati {
  struct sigaction azioni[kNumSegnali];
};

SegnaliFineSessione::SegnaliFineSessione(std::function<void()> azione, QObject* parent)
    : QObject(parent), azione_(std::move(azione)), salvati_(new Salvati) {
  azzeraArresto();
  if (pipe(tubo) == 0) {
    for (int fd : tubo) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    notifica_ = new QSocketNotifier(tubo[0], QSocketNotifier::Read, this);
    connect(notifica_, &QSocketNotifier::activated, this, [this] {
      char buf[16];
      // Draining the pipe turns signals that arrived together into one call of the action.
      while (read(tubo[0], buf, sizeof buf) > 0)
        if (segnale_ == 0) segnale_ = buf[0];
      if (azione_) azione_();
    });
  }
  struct sigaction sa = {};
  sa.sa_handler = &alSegnale;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kNumSegnali; ++i) sigaction(kSegnali[i], &sa, &salvati_->azioni[i]);
}

SegnaliFineSessione::~SegnaliFineSessione() {
  // The earlier handlers return before the pipe closes, so that a later signal does not write to a
  // closed descriptor.
  for (size_t i = 0; i < kNumSegnali; ++i) sigaction(kSegnali[i], &salvati_->azioni[i], nullptr);
  azzeraArresto();  // the request goes with the handlers that made it
  delete salvati_;
  delete notifica_;
  notifica_ = nullptr;
  for (int& fd : tubo) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}
