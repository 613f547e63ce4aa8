#include "set_lengths.h"

#include <map>

namespace Fonctions {

namespace {

// The length most of the full pieces share (the largest on a tie); 0 when all are empty.
std::uint64_t SharedLength(const std::vector<std::uint64_t>& dataLengths) {
  std::map<std::uint64_t, std::size_t> pieces;
  for (std::size_t i = 0; i + 1 < dataLengths.size(); ++i) {
    if (dataLengths[i] > 0) {
      ++pieces[dataLengths[i]];
    }
  }
  std::uint64_t shared = 0;
  std::size_t most = 0;
  for (const auto& [length, count] : pieces) {  // in increasing length: >= lets the largest win
    if (count >= most) {
      shared = length;
      most = count;
    }
  }
  return shared;
}

}  // namespace

std::vector<int> PiecesOfWrongLength(const std::vector<std::uint64_t>& dataLengths) {
  const std::size_t count = dataLengths.size();
  std::vector<int> departing;
  if (count == 0) {
    return departing;
  }
  const std::uint64_t last = dataLengths.back();
  if (count == 1) {
    if (last == 0) {
      departing.push_back(1);
    }
    return departing;
  }
  if (count == 2 && dataLengths[0] > 0 && last > dataLengths[0]) {
    return {1, 2};
  }
  const std::uint64_t shared = count == 2 ? dataLengths[0] : SharedLength(dataLengths);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (dataLengths[i] != shared || shared == 0) {
      departing.push_back(static_cast<int>(i + 1));
    }
  }
  if (last == 0 || (shared > 0 && last > shared)) {
    departing.push_back(static_cast<int>(count));
  }
  return departing;
}

}  // namespace Fonctions
