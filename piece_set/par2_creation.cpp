#include "par2_creation.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "crc32.h"
#include "file_io.h"
#include "messages.h"
#include "par2_files.h"
#include "par2_recovery_set.h"

namespace Fonctions::par2 {

namespace {

namespace msg = messages;

constexpr std::size_t kChunk = kChunkSize;  // of the staging of an input, and of a read
constexpr std::uint64_t kExponentSize = 4;

std::uint64_t Padded(std::uint64_t length) {
  return (length + 3) / 4 * 4;
}

std::uint64_t Even(std::uint64_t length) {
  return length + length % 2;
}

// Adds `count` zero bytes to a slice's checksums: the padding of a file's last slice.
void AddZeros(Md5& md5, std::uint32_t& crc, std::uint64_t count) {
  static const std::string zeros(std::size_t{64} << 10, '\0');
  while (count > 0) {
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
    md5.Update(zeros.data(), part);
    crc = Crc32(crc, zeros.data(), part);
    count -= part;
  }
}

// Reads an input again: through its own function when it has one, else from its file.
class InputReader {
 public:
  explicit InputReader(const Input& input) : input_(input) {}
  // The failure's ending when the bytes cannot be read whole.
  StepEnding Read(std::uint64_t at, char* into, std::size_t size) {
    std::error_code ec;
    if (input_.read ? input_.read(at, into, size) : ReadFromFile(at, into, size, ec)) {
      return std::nullopt;
    }
    return EndingOfOpen(ec, input_.name,
                        Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(input_.name)));
  }

 private:
  bool ReadFromFile(std::uint64_t at, char* into, std::size_t size, std::error_code& ec) {
    if (!file_.IsOpen()) {
      file_ = io::File::OpenForReading(input_.path, ec);
    }
    return file_.IsOpen() && file_.ReadAt(into, size, at, ec) == size && !ec;
  }

  const Input& input_;
  io::File file_;
};

Ending Unwritable(const std::string& sName) {
  return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(sName));
}

}  // namespace

struct RecoveryFilesWriter::InputState {
  Md5 whole;
  Md5 slice;
  std::uint32_t crc = 0;
  std::uint64_t given = 0;    // bytes handed to the workers (Add's thread)
  std::uint64_t inSlice = 0;  // bytes of the current slice hashed (its worker)
  std::vector<SliceChecksum> slices;
  Md5Digest wholeDigest{};
  Md5Digest headDigest{};
  bool finished = false;
  std::shared_ptr<Chunk> staging;  // bytes given but not yet handed to the workers
};

struct RecoveryFilesWriter::OpenVolume {
  io::File file;
  std::string name;
  PacketHash hash;
};

RecoveryFilesWriter::RecoveryFilesWriter(std::vector<Input> inputs, std::uint64_t sliceSize,
                                         std::uint32_t count, std::size_t memory, unsigned workers)
    : inputs_(std::move(inputs)),
      sliceSize_(sliceSize),
      count_(count),
      memory_(std::max(memory, gf16::kRegionAlignment)),
      states_(inputs_.size()) {
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const Input& input = inputs_[i];
    states_[i].headDigest = input.headHash;
    ids_.push_back(FileIdOf(input.headHash, input.length, input.name));
  }
  order_.resize(inputs_.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  std::sort(order_.begin(), order_.end(),
            [&](std::size_t a, std::size_t b) { return IdLess(ids_[a], ids_[b]); });
  std::vector<Id> sorted;
  for (const std::size_t i : order_) {
    sorted.push_back(ids_[i]);
  }
  firstSlice_.resize(inputs_.size());
  std::uint64_t slices = 0;
  for (const std::size_t i : order_) {
    firstSlice_[i] = slices;
    slices += SliceCountOf(inputs_[i].length, sliceSize_);
  }
  constants_ = gf16::InputConstants(slices);
  setId_ = SetIdOf(MainBody({sliceSize_, sorted}));
  PlanPasses();
  StartPass(passes_.front());
  workers_ = std::make_unique<ChunkWorkers>(
      workers, [this](const Chunk& chunk, unsigned worker) { Work(chunk, worker); });
}

RecoveryFilesWriter::~RecoveryFilesWriter() = default;

void RecoveryFilesWriter::PlanPasses() {
  if (sliceSize_ <= memory_) {
    const auto perPass = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(memory_ / sliceSize_, 1), count_));
    for (std::uint32_t e = 0; e < count_; e += perPass) {
      passes_.push_back({e, std::min(perPass, count_ - e), 0, sliceSize_});
    }
    return;
  }
  // Slices larger than the memory: stripes of a group of volumes at a time, each open from its
  // first stripe to its last, so that the inputs are read again once a group, not once a volume.
  constexpr std::uint32_t kOpenVolumes = 64;
  const std::uint32_t group = std::min(count_, kOpenVolumes);
  const std::uint64_t width =
      std::max<std::uint64_t>(memory_ / group / gf16::kRegionAlignment, 1) * gf16::kRegionAlignment;
  for (std::uint32_t e = 0; e < count_; e += group) {
    for (std::uint64_t begin = 0; begin < sliceSize_; begin += width) {
      passes_.push_back(
          {e, std::min(group, count_ - e), begin, std::min(begin + width, sliceSize_)});
    }
  }
}

void RecoveryFilesWriter::StartPass(const Pass& pass) {
  pass_ = pass;
  const std::uint64_t width = pass.end - pass.begin;
  stride_ = (width + gf16::kRegionAlignment - 1) / gf16::kRegionAlignment * gf16::kRegionAlignment;
  recovery_.reset();
  recovery_ = gf16::NewAlignedBuffer(static_cast<std::size_t>(stride_ * pass.exponents));
}

std::vector<NewFile> RecoveryFilesWriter::Files(const std::string& sBase) const {
  std::vector<NewFile> files;
  std::uint64_t descriptions = kHeaderSize + 12 + 16 * inputs_.size();
  for (const Input& input : inputs_) {
    descriptions += kHeaderSize + 56 + Padded(input.name.size());
    descriptions += kHeaderSize + 16 + 20 * SliceCountOf(input.length, sliceSize_);
  }
  descriptions += kHeaderSize + Padded(MorcelosCreator().size());
  files.push_back({IndexName(sBase), descriptions});
  for (std::uint32_t e = 0; e < count_; ++e) {
    files.push_back(
        {VolumeName(sBase, e), kHeaderSize + kExponentSize + sliceSize_ + descriptions});
  }
  return files;
}

void RecoveryFilesWriter::Accumulate(const Chunk& chunk, unsigned worker) {
  const unsigned step = workers_->count();
  for (std::uint64_t done = 0; done < chunk.size;) {
    const std::uint64_t at = chunk.at + done;
    const std::uint64_t inSlice = at % sliceSize_;
    const std::uint64_t part = std::min<std::uint64_t>(chunk.size - done, sliceSize_ - inSlice);
    const std::uint64_t low = std::max(inSlice, pass_.begin);
    // A file's last byte may stand alone in its word: the zero after it completes the word.
    const std::uint64_t high = std::min(inSlice + Even(part), pass_.end);
    if (low < high) {
      const gf16::Element constant = constants_[firstSlice_[chunk.input] + at / sliceSize_];
      const gf16::Element stepFactor = gf16::Power(constant, step);
      gf16::Element factor = gf16::Power(constant, pass_.firstExponent + worker);
      for (std::uint32_t j = worker; j < pass_.exponents; j += step) {
        gf16::MultiplyAdd(chunk.bytes.get() + done + (low - inSlice),
                          recovery_.get() + j * stride_ + (low - pass_.begin),
                          static_cast<std::size_t>(high - low), factor);
        factor = gf16::Multiply(factor, stepFactor);
      }
    }
    done += part;
  }
}

void RecoveryFilesWriter::Work(const Chunk& chunk, unsigned worker) {
  if (chunk.hash && chunk.input % workers_->count() == worker) {
    Hash(chunk);
    if (chunk.last) {
      FinishInput(chunk.input);
    }
  }
  Accumulate(chunk, worker);
}

void RecoveryFilesWriter::KeepWholeDigest(InputState& state) {
  const std::optional<Md5Digest> whole = state.slice.DigestSoFar();
  failed_ = failed_ || !whole;
  state.wholeDigest = whole.value_or(Md5Digest{});
}

void RecoveryFilesWriter::Hash(const Chunk& chunk) {
  InputState& state = states_[chunk.input];
  // A file of one slice has the MD5 of that slice before its padding: one pass gives both.
  const bool oneSlice = inputs_[chunk.input].length <= sliceSize_;
  const char* data = chunk.bytes.get();
  std::size_t size = chunk.size;
  if (!oneSlice) {
    state.whole.Update(data, size);
  }
  while (size > 0) {
    const auto part =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, sliceSize_ - state.inSlice));
    state.slice.Update(data, part);
    state.crc = Crc32(state.crc, data, part);
    state.inSlice += part;
    data += part;
    size -= part;
    if (state.inSlice == sliceSize_) {
      if (oneSlice) {
        KeepWholeDigest(state);
      }
      const std::optional<Md5Digest> md5 = state.slice.Final();
      failed_ = failed_ || !md5;
      state.slices.push_back({md5.value_or(Md5Digest{}), state.crc});
      state.slice = Md5();
      state.crc = 0;
      state.inSlice = 0;
    }
  }
}

void RecoveryFilesWriter::FinishInput(std::size_t input) {
  InputState& state = states_[input];
  const bool oneSlice = inputs_[input].length <= sliceSize_;
  if (state.inSlice > 0) {
    if (oneSlice) {
      KeepWholeDigest(state);
    }
    AddZeros(state.slice, state.crc, sliceSize_ - state.inSlice);
    const std::optional<Md5Digest> md5 = state.slice.Final();
    failed_ = failed_ || !md5;
    state.slices.push_back({md5.value_or(Md5Digest{}), state.crc});
  }
  if (!oneSlice) {
    const std::optional<Md5Digest> whole = state.whole.Final();
    failed_ = failed_ || !whole;
    state.wholeDigest = whole.value_or(Md5Digest{});
  }
  state.finished = true;
}

bool RecoveryFilesWriter::Add(std::size_t input, const void* data, std::size_t size) {
  InputState& state = states_[input];
  const std::uint64_t length = inputs_[input].length;
  const std::uint64_t staged = state.staging ? state.staging->size : 0;
  if (failed_ || size > length - state.given - staged) {
    failed_ = true;
    return false;
  }
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    if (!state.staging) {
      state.staging = std::make_shared<Chunk>();
      state.staging->input = input;
      state.staging->at = state.given;
      state.staging->bytes = workers_->Buffer();
      state.staging->hash = true;
    }
    Chunk& chunk = *state.staging;
    const std::size_t part = std::min(kChunk - chunk.size, size);
    std::memcpy(chunk.bytes.get() + chunk.size, bytes, part);
    chunk.size += part;
    bytes += part;
    size -= part;
    if (chunk.size == kChunk || chunk.at + chunk.size == length) {
      state.given += chunk.size;
      chunk.last = state.given == length;
      chunk.bytes[chunk.size] = '\0';
      workers_->Give(std::move(state.staging));
    }
  }
  return !failed_;
}

StepEnding RecoveryFilesWriter::Reread(const std::function<bool()>& turn) {
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const Input& input = inputs_[i];
    InputReader reader(input);
    const std::uint64_t slices = SliceCountOf(input.length, sliceSize_);
    for (std::uint64_t k = 0; k < slices; ++k) {
      const std::uint64_t start = k * sliceSize_;
      const std::uint64_t to = std::min(start + pass_.end, input.length);
      for (std::uint64_t at = start + pass_.begin; at < to;) {
        auto chunk = std::make_shared<Chunk>();
        chunk->input = i;
        chunk->at = at;
        chunk->size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - at));
        chunk->bytes = workers_->Buffer();
        if (StepEnding failure = reader.Read(at, chunk->bytes.get(), chunk->size)) {
          return failure;
        }
        chunk->bytes[chunk->size] = '\0';
        at += chunk->size;
        workers_->Give(std::move(chunk));
        if (!turn()) {
          return Ending::Stopped();
        }
      }
    }
  }
  workers_->Drain();
  return std::nullopt;
}

std::string RecoveryFilesWriter::Descriptions() const {
  std::vector<Id> sorted;
  for (const std::size_t i : order_) {
    sorted.push_back(ids_[i]);
  }
  std::string packets = Packet(setId_, PacketType::kMain, MainBody({sliceSize_, sorted}));
  for (const std::size_t i : order_) {
    const FileDescription file{ids_[i], states_[i].wholeDigest, states_[i].headDigest,
                               inputs_[i].length, inputs_[i].name};
    packets += Packet(setId_, PacketType::kFileDescription, FileDescriptionBody(file));
  }
  for (const std::size_t i : order_) {
    packets += Packet(setId_, PacketType::kSliceChecksums,
                      SliceChecksumsBody({ids_[i], states_[i].slices}));
  }
  packets += Packet(setId_, PacketType::kCreator, CreatorBody(MorcelosCreator()));
  return packets;
}

StepEnding RecoveryFilesWriter::WritePass(PendingOutputs& outputs, const std::string& sFolder,
                                          const std::string& sBase) {
  const std::string& descriptions = descriptions_;
  volumes_.resize(std::max<std::size_t>(volumes_.size(), pass_.exponents));
  for (std::uint32_t j = 0; j < pass_.exponents; ++j) {
    const std::uint32_t exponent = pass_.firstExponent + j;
    const char* data = recovery_.get() + j * stride_;
    const auto width = static_cast<std::size_t>(pass_.end - pass_.begin);
    std::string exponentBytes;
    AppendNumber(exponentBytes, exponent, kExponentSize);
    std::error_code ec;
    if (pass_.begin == 0) {
      const std::string name = VolumeName(sBase, exponent);
      volumes_[j].reset(new OpenVolume{outputs.Create(sFolder + name, ec), name,
                                       PacketHash(setId_, PacketType::kRecoverySlice)});
      OpenVolume& opened = *volumes_[j];
      opened.hash.Add(exponentBytes.data(), exponentBytes.size());
      const std::string placeholder(kHeaderSize, '\0');
      if (!opened.file.IsOpen() || !opened.file.WriteAll(placeholder.data(), kHeaderSize, ec) ||
          !opened.file.WriteAll(exponentBytes.data(), kExponentSize, ec)) {
        return EndingOfOpen(ec, name, Unwritable(name));
      }
    }
    OpenVolume& volume = *volumes_[j];
    volume.hash.Add(data, width);
    if (!volume.file.WriteAll(data, width, ec)) {
      return Unwritable(volume.name);
    }
    if (pass_.end < sliceSize_) {
      continue;
    }
    const std::optional<std::string> header = volume.hash.Header(kExponentSize + sliceSize_);
    const bool written =
        header && volume.file.WriteAll(descriptions.data(), descriptions.size(), ec) &&
        volume.file.WriteAllAt(header->data(), header->size(), 0, ec) && volume.file.Flush(ec);
    if (!volume.file.Close(ec) || !written) {
      return Unwritable(volume.name);
    }
    volumes_[j].reset();
  }
  return std::nullopt;
}

StepEnding RecoveryFilesWriter::WriteIndex(PendingOutputs& outputs, const std::string& sFolder,
                                           const std::string& sBase) {
  const std::string name = IndexName(sBase);
  const std::string& descriptions = descriptions_;
  std::error_code ec;
  io::File index = outputs.Create(sFolder + name, ec);
  if (!index.IsOpen()) {
    return EndingOfOpen(ec, name, Unwritable(name));
  }
  const bool written =
      index.WriteAll(descriptions.data(), descriptions.size(), ec) && index.Flush(ec);
  if (!index.Close(ec) || !written) {
    return Unwritable(name);
  }
  return std::nullopt;
}

StepEnding RecoveryFilesWriter::Write(PendingOutputs& outputs, const std::string& sFolder,
                                      const std::string& sBase, const std::function<bool()>& turn) {
  workers_->Drain();
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    if (failed_ || !states_[i].finished) {
      return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(inputs_[i].name));
    }
  }
  descriptions_ = Descriptions();
  for (std::size_t p = 0; p < passes_.size(); ++p) {
    if (p > 0) {
      StartPass(passes_[p]);
      if (StepEnding ending = Reread(turn)) {
        return ending;
      }
    }
    if (StepEnding ending = WritePass(outputs, sFolder, sBase)) {
      return ending;
    }
    if (!turn()) {
      return Ending::Stopped();
    }
  }
  recovery_.reset();
  return WriteIndex(outputs, sFolder, sBase);
}

StepEnding WriteRecoveryFiles(std::vector<Input> inputs, std::uint64_t sliceSize,
                              std::uint32_t count, PendingOutputs& outputs,
                              const std::string& sFolder, const std::string& sBase,
                              const std::function<bool()>& turn, std::size_t memory) {
  for (Input& input : inputs) {
    std::string head(static_cast<std::size_t>(std::min(kHeadLength, input.length)), '\0');
    if (StepEnding failure = InputReader(input).Read(0, head.data(), head.size())) {
      return failure;
    }
    input.headHash = Md5Of(head.data(), head.size()).value_or(Md5Digest{});
  }
  RecoveryFilesWriter writer(inputs, sliceSize, count, memory);
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    InputReader reader(inputs[i]);
    for (std::uint64_t at = 0; at < inputs[i].length;) {
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, inputs[i].length - at));
      if (StepEnding failure = reader.Read(at, buffer.get(), size)) {
        return failure;
      }
      if (!writer.Add(i, buffer.get(), size)) {
        return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(inputs[i].name));
      }
      at += size;
      if (!turn()) {
        return Ending::Stopped();
      }
    }
  }
  return writer.Write(outputs, sFolder, sBase, turn);
}

}  // namespace Fonctions::par2
