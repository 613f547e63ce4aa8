/*
 * Decides whether two file stamps match from their recorded values alone, without opening a file.
 */
#include "file_stamp.h"

namespace Fonctions::io {

namespace {

constexpr std::uint64_t kFatTimeStep = 2'000'000'000;  // ns

}  // namespace

bool SameStamp(const FileStamp& recorded, const FileStamp& now) {
  // Subtracting the earlier time from the later keeps a negative difference from becoming a huge
  // unsigned gap.
  const std::uint64_t apart = recorded.lastWrite > now.lastWrite
                                  ? recorded.lastWrite - now.lastWrite
                                  : now.lastWrite - recorded.lastWrite;
  return recorded.length == now.length && apart <= kFatTimeStep;
}

}  // namespace Fonctions::io
