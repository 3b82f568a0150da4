// app/spin_until_for_test.h: lets a window test wait for work that reaches the window
// thread through queued calls, without blocking those calls.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace app {

// Runs the window thread's event loop until `done` holds, for at most `limit_ms` (two
// minutes unless told: a bound that catches a hang, never a measure of speed). Returns
// `done()`.
template <class Done>
bool SpinUntil(Done done, int limit_ms = 2 * 60 * 1000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

}  // namespace app
