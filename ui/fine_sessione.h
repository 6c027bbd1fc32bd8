#pragma once
// Delivers SIGTERM and SIGHUP to the event loop: the action runs from the
// loop (or a performance's pump), never inside the signal handler. One
// object at a time owns the two signals; the previous handlers come back when
// it is destroyed.
#include <QObject>
#include <functional>

class QSocketNotifier;

class SegnaliFineSessione : public QObject {
 public:
  explicit SegnaliFineSessione(std::function<void()> azione, QObject* parent = nullptr);
  ~SegnaliFineSessione() override;

 private:
  std::function<void()> azione_;
  QSocketNotifier* notifica_ = nullptr;
  struct Salvati;
  Salvati* salvati_;
};
