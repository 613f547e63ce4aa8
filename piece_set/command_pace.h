// How a running command gives its host a turn: the event loop at the start of every piece and at
// least every 100 ms within a long one or a flush, progress after every chunk and through the
// flush, and the stop request.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "fonctions.h"
#include "forwarding_host.h"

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
  // While the last pieces are flushed, onDevice bytes of all on the device.
  bool WhileFlushing(std::uint64_t onDevice) {
    host_.ShowFlushProgress(onDevice, total_);
    if (Clock::now() - lastTurn_ >= kTurnEvery) {
      GiveTurn();
    }
    return !host_.StopRequested();
  }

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
  Clock::time_point lastTurn_ = Clock::now();
};

// The host of a command that may start over with other work midway (a join that finds a piece
// to rebuild once it has copied some): once CarryOn() is called, the progress of the new work
// fills the rest of the bar from where the first left it, so that it never goes back.
class ProgressCarriedOn final : public ForwardingHost {
 public:
  explicit ProgressCarriedOn(Host& host) : ForwardingHost(host) {}

  void CarryOn() {
    from_ = shown_;
    carried_ = true;
  }

  void ShowProgress(std::uint64_t done, std::uint64_t total) override {
    host_.ShowProgress(Carried(done, total), carried_ ? total_ : total);
  }
  void ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) override {
    host_.ShowFlushProgress(Carried(onDevice, total), carried_ ? total_ : total);
  }

 private:
  // Of the first work's total; the first work's own figures until CarryOn.
  std::uint64_t Carried(std::uint64_t done, std::uint64_t total) {
    if (!carried_) {
      shown_ = done;
      total_ = total;
      return done;
    }
    if (total == 0 || total_ <= from_) {
      return from_;
    }
    const double share = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    return from_ + static_cast<std::uint64_t>(share * static_cast<double>(total_ - from_));
  }

  bool carried_ = false;
  std::uint64_t shown_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t from_ = 0;
};

}  // namespace Fonctions
