// The kernel's side of a small file system that a test serves in its own process over the FUSE
// device: a fresh folder with the file system mounted on it, a thread that reads the requests
// and hands them to the server, and the replies. Gone with the object: the thread stops, the
// folder is unmounted, and closing the device fails any request still waiting. Linux only; needs
// root (mount) and /dev/fuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace morcelo_test {

class FuseServer {
 public:
  virtual ~FuseServer() = default;
  // One request as the kernel wrote it.
  virtual void Answer(const char* request, std::size_t size) = 0;
  // How long the next wait for a request may last, in ms; -1 for as long as it takes.
  virtual int WaitMs() { return -1; }
  // After every wait, a request or not.
  virtual void Woken() {}
};

class FuseConnection {
 public:
  // Mounts on a fresh folder named /tmp/<prefix>-XXXXXX.
  explicit FuseConnection(const std::string& prefix);
  ~FuseConnection();
  FuseConnection(const FuseConnection&) = delete;
  FuseConnection& operator=(const FuseConnection&) = delete;

  // False when this machine does not let a test mount one; nothing else then works.
  bool Mounted() const { return mounted_; }
  const std::filesystem::path& folder() const { return folder_; }
  // From now on the requests go to server, on the connection's thread.
  void Serve(FuseServer& server);
  // A reply to the request `unique`: an error number, or data.
  void Reply(std::uint64_t unique, int error, const void* data, std::size_t size);

  // The largest write the file systems take (the request buffer holds one and its header).
  static constexpr std::uint32_t kLargestWrite = 128 * 1024;

 private:
  void Run(FuseServer& server);

  std::filesystem::path folder_;
  int device_ = -1;
  int stopPipe_[2] = {-1, -1};
  bool mounted_ = false;
  std::thread thread_;
};

}  // namespace morcelo_test
