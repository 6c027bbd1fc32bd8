#pragma once
// Delivers SIGTERM, SIGHUP, SIGQUIT and SIGINT to the event loop: the action
// runs from the loop (or a performance's pump), never inside the signal
// handler. Each signal also asks for a stop (platform/arresto.h), which ends
// a load under way, when the loop reads nothing. One object at a time owns
// the signals; the previous handlers come back when it is destroyed.
#include <QObject>
#include <functional>

class QSocketNotifier;

class SegnaliFineSessione : public QObject {
 public:
  explicit SegnaliFineSessione(std::function<void()> azione, QObject* parent = nullptr);
  ~SegnaliFineSessione() override;
  // The first signal received, 0 before any: the program ends with 128 + it.
  int segnale() const { return segnale_; }

 private:
  std::function<void()> azione_;
  QSocketNotifier* notifica_ = nullptr;
  int segnale_ = 0;
  struct Salvati;
  Salvati* salvati_;
};
