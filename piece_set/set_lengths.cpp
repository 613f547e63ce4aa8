#include "set_lengths.h"

#include <map>

namespace Fonctions {

namespace {

// The length most of the full pieces share (the largest on a tie); 0 when none has data.
std::uint64_t SharedLength(const std::vector<std::optional<std::uint64_t>>& dataLengths) {
  std::map<std::uint64_t, std::size_t> pieces;
  for (std::size_t i = 0; i + 1 < dataLengths.size(); ++i) {
    if (dataLengths[i].value_or(0) > 0) {
      ++pieces[*dataLengths[i]];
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
  return PiecesOfWrongLength(
      std::vector<std::optional<std::uint64_t>>(dataLengths.begin(), dataLengths.end()));
}

std::vector<int> PiecesOfWrongLength(const std::vector<std::optional<std::uint64_t>>& dataLengths) {
  const std::size_t count = dataLengths.size();
  std::vector<int> departing;
  if (count == 0) {
    return departing;
  }
  const std::optional<std::uint64_t> last = dataLengths.back();
  if (count == 2 && dataLengths[0].value_or(0) > 0 && last && *last > *dataLengths[0]) {
    return {1, 2};
  }
  // With two pieces P is piece 1's data; with one there is no full piece.
  const std::uint64_t shared = count == 2 ? dataLengths[0].value_or(0) : SharedLength(dataLengths);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (dataLengths[i] && (*dataLengths[i] != shared || shared == 0)) {
      departing.push_back(static_cast<int>(i + 1));
    }
  }
  if (last && (*last == 0 || (shared > 0 && *last > shared))) {
    departing.push_back(static_cast<int>(count));
  }
  return departing;
}

}  // namespace Fonctions
