/*
 * Splits a patterned source into pieces, writes recovery files for them and reads the pieces back
 * for comparison. SplitIntoPieces comes first: the count it returns tells the other functions how
 * many of a.001, a.002, ... to open.
 */
#include "par2_test_support.h"

#include "fonctions.h"
#include "naming.h"
#include "par2_creation.h"
#include "pending_outputs.h"
#include "recording_host.h"

namespace morcelo_test {

int SplitIntoPieces(const ScratchFolder& folder, std::uint64_t length, std::int32_t sizeKB,
                    std::uint32_t seed) {
  WriteFile(folder / "a.bin", PatternBytes(length, seed));
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), sizeKB, host);
  const std::uint64_t size = static_cast<std::uint64_t>(sizeKB) * 1024;
  // Rounds up: 11585 bytes in pieces of 1024 give (11585 + 1023) / 1024 = 12.
  return static_cast<int>((length + size - 1) / size);
}

bool WriteRecoveryFilesOf(const ScratchFolder& folder, int pieces, std::uint32_t count,
                          std::size_t memory) {
  namespace par2 = Fonctions::par2;
  std::vector<par2::Input> inputs;
  for (int n = 1; n <= pieces; ++n) {
    const std::string name = "a" + Fonctions::PieceSuffix(n);
    inputs.push_back({name, EnginePath(folder / name), fs::file_size(folder / name), {}, {}});
  }
  const std::string where = EnginePath(folder.path()) + "/";
  Fonctions::PendingOutputs outputs(where);
  // front() needs at least one piece.
  const Fonctions::StepEnding ending = par2::WriteRecoveryFiles(
      inputs, inputs.front().length, count, outputs, where, "a", [] { return true; }, memory);
  std::string failed;
  // Any ending here counts as failure, and Commit is then not called.
  return !ending && outputs.Commit(failed);
}

Contents PiecesOf(const ScratchFolder& folder, int pieces) {
  Contents contents;
  for (int n = 1; n <= pieces; ++n) {
    const std::string name = "a" + Fonctions::PieceSuffix(n);
    contents[name] = ReadFile(folder / name);
  }
  return contents;
}

}  // namespace morcelo_test
