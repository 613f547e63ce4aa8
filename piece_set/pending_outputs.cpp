#include "pending_outputs.h"

namespace Fonctions {

PendingOutputs::~PendingOutputs() {
  for (const Entry& entry : entries_) {
    std::error_code ignored;  // a temporary that cannot be removed is all that is left to do
    io::Remove(entry.temporary, ignored);
  }
}

io::File PendingOutputs::Create(const std::string& sFinalPath, std::error_code& ec) {
  std::string temporary;
  io::File file = io::File::CreateTemporary(folder_, temporary, ec);
  if (file.IsOpen()) {
    entries_.push_back({std::move(temporary), sFinalPath});
  }
  return file;
}

bool PendingOutputs::PutInPlace(std::string& failedFinalPath, std::error_code& ec) {
  // The first file (piece 1, which holds the header) goes last, so that a set is never announced
  // by its header before all its other pieces are in place.
  std::string lastFinal;
  while (!entries_.empty()) {
    const std::size_t next = entries_.size() > 1 ? 1 : 0;
    const Entry& entry = entries_[next];
    if (!io::Replace(entry.temporary, entry.final, ec)) {
      failedFinalPath = entry.final;
      return false;
    }
    lastFinal = entry.final;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(next));
  }
  if (!io::FlushFolder(folder_, ec)) {
    failedFinalPath = lastFinal;
    return false;
  }
  return true;
}

}  // namespace Fonctions
