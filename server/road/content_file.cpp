/*
 * Implements three kinds of content file and the reply source over them. A file stretch serves
 * size bytes from start of a shared plat::File, backing both disk files (from offset 0) and
 * entries kept in the entry cache's file; an entry file reads through a package handle; a memory
 * file serves kept bytes. TContentFileSource passes Remaining and Resident through, so a reply can
 * go straight from a file or from memory, and Skip moves past what went out that way.
 */
#include "server/road/content_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/files/file.h"

namespace server {
namespace {

// Bytes that stand in a file: length bytes from start.
class FileContentFile final : public TContentFile {
 public:
  FileContentFile(std::shared_ptr<const plat::File> file, int64_t start, int64_t size)
      : file_(std::move(file)), start_(start), size_(size) {}

  int64_t Size() const override { return size_; }

  int64_t Read(char* buffer, int64_t count) override {
    // Clamps to what is left of the stretch: with size 50 and 20 already read, a request for 40
    // reads 30, and at the end it returns 0 without touching the file.
    count = std::min(count, size_ - position_);
    if (count <= 0) return 0;
    const int64_t got = file_->ReadAt(buffer, count, start_ + position_);
    position_ += got;
    return got;
  }

  // With start 100, size 50 and 20 read, this is the file from offset 120 for 30 bytes.
  plat::FileStretch Remaining() const override { return {file_.get(), start_ + position_, size_ - position_}; }
  void Skip(int64_t count) override { position_ = std::min(size_, position_ + count); }

 private:
  std::shared_ptr<const plat::File> file_;
  int64_t start_;
  int64_t size_;
  int64_t position_ = 0;
};

// Overrides neither Remaining nor Resident, so its bytes go out only through Read.
class EntryContentFile final : public TContentFile {
 public:
  explicit EntryContentFile(std::unique_ptr<content::TXORFileHandle> handle) : handle_(std::move(handle)) {}
  int64_t Size() const override { return handle_->GetSize(); }
  int64_t Read(char* buffer, int64_t count) override { return handle_->Read(buffer, count); }

 private:
  std::unique_ptr<content::TXORFileHandle> handle_;
};

class MemoryContentFile final : public TContentFile {
 public:
  MemoryContentFile(std::shared_ptr<const std::string> bytes, int64_t size) : bytes_(std::move(bytes)), size_(size) {}

  int64_t Size() const override { return size_; }

  int64_t Read(char* buffer, int64_t count) override {
    const std::string_view rest = Resident();
    // A negative count takes nothing, and reads stop at the end of the held bytes even when size_
    // is larger.
    const size_t taken = std::min(rest.size(), static_cast<size_t>(std::max<int64_t>(count, 0)));
    std::memcpy(buffer, rest.data(), taken);
    position_ += taken;
    return static_cast<int64_t>(taken);
  }

  std::string_view Resident() const override { return std::string_view(*bytes_).substr(position_); }
  void Skip(int64_t count) override { position_ = std::min(bytes_->size(), position_ + static_cast<size_t>(count)); }

 private:
  std::shared_ptr<const std::string> bytes_;
  int64_t size_;
  size_t position_ = 0;
};

}  // namespace

std::unique_ptr<TContentFile> MakeMemoryContentFile(std::shared_ptr<const std::string> bytes, int64_t size) {
  return std::make_unique<MemoryContentFile>(std::move(bytes), size);
}

std::unique_ptr<TContentFile> MakeDiskContentFile(plat::File file, int64_t size) {
  return MakeFileContentFile(std::make_shared<const plat::File>(std::move(file)), 0, size);
}

std::unique_ptr<TContentFile> MakeFileContentFile(std::shared_ptr<const plat::File> file, int64_t start, int64_t size) {
  return std::make_unique<FileContentFile>(std::move(file), start, size);
}

std::unique_ptr<TContentFile> MakeEntryContentFile(std::unique_ptr<content::TXORFileHandle> handle) {
  if (!handle) return nullptr;
  return std::make_unique<EntryContentFile>(std::move(handle));
}

size_t TContentFileSource::Read(char* buffer, size_t size) {
  const int64_t got = file_->Read(buffer, static_cast<int64_t>(size));
  // A result of 0 or less becomes 0, the end of the body.
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace server
