/*
 * Caps a window's scale by dividing the height left under the chrome by the unscaled client
 * height.
 */
#include "app/window_fit.h"

#include <algorithm>

namespace app {

double FittingScale(double scale, int client_height, int chrome_height,
                    int available_height) {
  if (client_height <= 0 || available_height <= 0) return scale;
  const double room = double(available_height - chrome_height) / client_height;
  // Room below 1, or negative under chrome taller than the screen, still gives 1.
  return room >= scale ? scale : std::max(1.0, room);
}

}  // namespace app
