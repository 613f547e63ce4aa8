// The files a command writes, kept under temporary names in their destination folder until all
// of them are complete, so that a failure or a stop never leaves a half-written file under a
// final name.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "file_io.h"

namespace Fonctions {

class PendingOutputs {
 public:
  explicit PendingOutputs(std::string sFolder) : folder_(std::move(sFolder)) {}
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;
  // Removes every temporary file not yet put in place.
  ~PendingOutputs();

  // A new empty temporary file that PutInPlace() will rename to sFinalPath.
  io::File Create(const std::string& sFinalPath, std::error_code& ec);

  // Renames every temporary file over its final name, the first one created last, then makes the
  // names durable. On failure, failedFinalPath names the file that could not be put in place.
  bool PutInPlace(std::string& failedFinalPath, std::error_code& ec);

 private:
  struct Entry {
    std::string temporary;
    std::string final;
  };
  std::string folder_;
  std::vector<Entry> entries_;
};

}  // namespace Fonctions
