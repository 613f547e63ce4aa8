// Which road the Sha256Lanes made from now on take, so that both can be checked on a processor
// that has the wide one.
#pragma once

namespace Fonctions::sha256_lanes_road {

// With false, Sha256Lanes::Wide() is false and new objects hash one message after the other.
void AllowWide(bool allowed);

}  // namespace Fonctions::sha256_lanes_road
