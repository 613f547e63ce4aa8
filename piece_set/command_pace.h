// How a running command gives its host a turn: the event loop at the start of every piece and at
// least every 100 ms within a long one or a flush, progress after every chunk and through the
// flush, and the stop request.
#pragma once

#include <chrono>
#include <cstdint>

#include "fonctions.h"

namespace Fonctions {

class CommandPace {
 public:
  CommandPace(Host& host, std::uint64_t total) : host_(host), total_(total) {}

  // False when the caller asked the command to stop.
  bool AtPieceStart() {
    GiveTurn();
    return !host_.StopRequested();
  }
  bool AfterChunk(std::uint64_t doneInPiece) {
    host_.ShowProgress(finished_ + doneInPiece, total_);
    if (Clock::now() - lastTurn_ >= kTurnEvery) {
      GiveTurn();
    }
    return !host_.StopRequested();
  }
  void PieceDone(std::uint64_t length) { finished_ += length; }
  // While the pieces done so far are flushed, onDevice bytes of those not yet flushed before.
  bool WhileFlushing(std::uint64_t onDevice) {
    if (finished_ >= total_) {
      host_.ShowFlushProgress(flushed_ + onDevice, total_);
    }
    if (Clock::now() - lastTurn_ >= kTurnEvery) {
      GiveTurn();
    }
    return !host_.StopRequested();
  }
  void Flushed() { flushed_ = finished_; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTurnEvery{100};

  void GiveTurn() {
    host_.DoEvents();
    lastTurn_ = Clock::now();
  }

  Host& host_;
  std::uint64_t total_;
  std::uint64_t finished_ = 0;
  std::uint64_t flushed_ = 0;
  Clock::time_point lastTurn_ = Clock::now();
};

}  // namespace Fonctions
