// Times the engine's recovery files on a set already split, until morcelo-cli has them:
//   recovery-files create FOLDER N    writes FOLDER/a.par2 and N volumes for a.001, a.002, ...
//   recovery-files repair FOLDER      rewrites the damaged and missing pieces of FOLDER/a.001
// Prints the wall time and the peak memory (the process's largest resident set). Built against
// the engine of build/, from the top folder:
//   g++ -O2 -std=c++20 FLAGS bench/recovery_files.cpp -o build/recovery-files LIBS
// where FLAGS is -Ipiece_set -Ipiece_set/include and LIBS is build/piece_set/libmorcelo_piece_set.a
// -lcrypto -lz -lgf_complete -lpthread.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fonctions.h"
#include "naming.h"
#include "par2_creation.h"
#include "pending_outputs.h"

namespace {

struct PrintingHost : Fonctions::Host {
  void DoEvents() override {}
  void ShowMessage(Fonctions::MessageKind, const std::string& title,
                   const std::string& text) override {
    std::printf("%s —%s\n", title.c_str(), text.c_str());
  }
  bool StopRequested() override { return false; }
};

bool Create(const std::string& folder, std::uint32_t count) {
  namespace par2 = Fonctions::par2;
  std::vector<par2::Input> inputs;
  for (int n = 1; n <= 999; ++n) {
    const std::string name = "a" + Fonctions::PieceSuffix(n);
    if (!std::filesystem::exists(folder + name)) {
      break;
    }
    inputs.push_back({name, folder + name, std::filesystem::file_size(folder + name), {}, {}});
  }
  Fonctions::PendingOutputs outputs(folder);
  const Fonctions::StepEnding ending = par2::WriteRecoveryFiles(
      inputs, inputs.front().length, count, outputs, folder, "a", [] { return true; });
  std::string failed;
  return !ending && outputs.Commit(failed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: recovery-files create FOLDER N | repair FOLDER\n");
    return 2;
  }
  const std::string command = argv[1];
  const std::string folder = std::string(argv[2]) + "/";
  const auto start = std::chrono::steady_clock::now();
  if (command == "repair") {
    PrintingHost host;
    Fonctions::RepairPieces(folder + "a.001", host);
  } else if (command != "create" || argc < 4 ||
             !Create(folder, static_cast<std::uint32_t>(std::atoi(argv[3])))) {
    std::fprintf(stderr, "failed\n");
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.2f s, peak %ld MiB\n", seconds, usage.ru_maxrss / 1024);
  return 0;
}
