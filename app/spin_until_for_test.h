// app/spin_until_for_test.h: lets a window test wait for work that reaches the window
// thread through queued calls, without blocking those calls.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace app {

// Runs the window thread's event loop until `done` holds, for at most ten seconds.
// Returns `done()`.
template <class Done>
bool SpinUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

}  // namespace app
