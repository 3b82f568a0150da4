// app/check_hooks.h: hooks for checks that start the built or installed window from
// outside and cannot click it (the Windows checks under Wine, the screenshots), read
// from the environment at start:
//   VELMAR_GRAB=<file.png>     shows the window, saves its picture into the file and
//                              ends the process: 0 when the file was written
//   VELMAR_RUN_LOG=<file.txt>  File > New (without opening the list in an editor),
//                              Run with all pictures as the target, and when the run
//                              has ended the log pane's text into the file as UTF-8
//                              and the end of the process: 0 when it was written
// Without them the window runs as the user sees it.
#pragma once

#include "app/desktop.h"

namespace app {

class MainWindow;

// `desktop`, whose open does nothing while VELMAR_RUN_LOG is set: no editor comes up
// over the check.
Desktop CheckedDesktop(Desktop desktop);

// Starts the hooks the environment asks for on the shown `window`. Window thread.
void StartCheckHooks(MainWindow& window);

}  // namespace app
