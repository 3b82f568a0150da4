// app/window_fit.h: how far the window scales on a screen that is short of room.
#pragma once

namespace app {

// The window lays its controls out at `scale` times their 96 DPI sizes. When the
// client area (`client_height` pixels at 96 DPI) scaled so, with the menu bar and the
// title bar (`chrome_height` screen pixels) above it, is taller than
// `available_height` (the screen's room, without its panels), the scale that just
// fits, never below 1 (the design's own size, which then may not fit); otherwise
// `scale` unchanged.
double FittingScale(double scale, int client_height, int chrome_height,
                    int available_height);

}  // namespace app
