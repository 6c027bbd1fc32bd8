#include "ui/fine_sessione.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int tubo[2] = {-1, -1};

extern "C" void alSegnale(int) {
  const char c = 1;
  ssize_t r = write(tubo[1], &c, 1);
  (void)r;
}
}  // namespace

struct SegnaliFineSessione::Salvati {
  struct sigaction term, hup;
};

SegnaliFineSessione::SegnaliFineSessione(std::function<void()> azione, QObject* parent)
    : QObject(parent), azione_(std::move(azione)), salvati_(new Salvati) {
  if (pipe(tubo) == 0) {
    for (int fd : tubo) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    notifica_ = new QSocketNotifier(tubo[0], QSocketNotifier::Read, this);
    connect(notifica_, &QSocketNotifier::activated, this, [this] {
      char buf[16];
      while (read(tubo[0], buf, sizeof buf) > 0) {
      }
      if (azione_) azione_();
    });
  }
  struct sigaction sa = {};
  sa.sa_handler = &alSegnale;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, &salvati_->term);
  sigaction(SIGHUP, &sa, &salvati_->hup);
}

SegnaliFineSessione::~SegnaliFineSessione() {
  sigaction(SIGTERM, &salvati_->term, nullptr);
  sigaction(SIGHUP, &salvati_->hup, nullptr);
  delete salvati_;
  delete notifica_;
  notifica_ = nullptr;
  for (int& fd : tubo) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}
