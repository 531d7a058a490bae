/*
 * Wraps a POSIX descriptor together with its path. Each factory opens or creates a descriptor and
 * throws FileError on failure. The read and write loops retry interrupted calls until the whole
 * count is moved or the file ends. The destructor or Close releases the descriptor.
 */
#include "platform/files/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/files/temp_file.h"

namespace plat {

namespace {

// Reads errno at once, so it must be called right after the failing call, before anything else can
// change it.
std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

// Moving leaves the source holding -1, so its destructor closes nothing; the target first closes
// its own descriptor.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File File::OpenToRead(const std::string& path, FollowLinks links) {
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer; the type check below then refuses
  // it.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (links == FollowLinks::kNo) flags |= O_NOFOLLOW;
  // The File owns the descriptor from here, so each throw below closes it.
  File file(::open(path.c_str(), flags), path);
  if (!file.IsOpen()) throw FileError(path, ErrnoText());
  struct stat st {};
  if (::fstat(file.fd_, &st) != 0) throw FileError(path, ErrnoText());
  if (S_ISDIR(st.st_mode)) throw NotRegularFileError(path, "is a folder");
  // A pipe or a device has no end that a read could wait for.
  if (!S_ISREG(st.st_mode)) throw NotRegularFileError(path, "not a regular file");
  return file;
}

File File::Open(const std::string& path, OpenFor mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenFor::kWrite: flags |= O_WRONLY; break;
    case OpenFor::kReadWrite: flags |= O_RDWR; break;
    case OpenFor::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenFor::kAppend: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
  }
  // The mode 0666 applies only with O_CREAT and is narrowed by the process umask.
  File file(::open(path.c_str(), flags, 0666), path);
  if (!file.IsOpen()) throw FileError(path, ErrnoText());
  return file;
}

File File::CreateBeside(const std::string& path, FileAccess access) {
  int fd = -1;
  std::string temp = CreateTempFileBeside(path, &fd, access);
  return File(fd, std::move(temp));
}

File File::CreateTemporary() {
  // mkostemp replaces the six trailing X's in place with a unique suffix, which is why name is a
  // mutable copy.
  std::string name = TempFolder() + "~qzXXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // created with mode 0600
  if (fd < 0) throw FileError(name, ErrnoText());
  return File(fd, std::move(name));
}

File File::CreateInMemory(const std::string& name) {
  // The file exists only in memory and vanishes when its last descriptor closes, so path_ is a
  // label, not a place on disk.
  const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) throw FileError(name, ErrnoText());
  return File(fd, name);
}

// Loops until count bytes arrive or the file ends, so a short result means end of file; a count of
// 0 returns 0 without reading.
int64_t File::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError(path_, ErrnoText());
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Each pread starts at offset plus what is already read, leaving the file position untouched.
int64_t File::ReadAt(void* buffer, int64_t count, int64_t offset) const {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done),
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError(path_, ErrnoText());
    if (n == 0) break;
    done += n;
  }
  return done;
}

void File::Write(const void* data, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError(path_, ErrnoText());
    done += n;
  }
}

void File::WriteAt(const void* data, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, static_cast<const char*>(data) + done, static_cast<size_t>(count - done),
                               static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError(path_, ErrnoText());
    done += n;
  }
}

int64_t File::Seek(int64_t offset, From from) {
  const int whence = from == From::kStart ? SEEK_SET : from == From::kCurrent ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (position < 0) throw FileError(path_, ErrnoText());
  return position;
}

void File::Truncate(int64_t size) {
  if (size < 0) throw FileError(path_, "negative size");
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw FileError(path_, ErrnoText());
}

void File::Sync() {
  if (::fsync(fd_) != 0) throw FileError(path_, ErrnoText());
}

File::Status File::GetStatus() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw FileError(path_, ErrnoText());
  // Times keep whole seconds only; the nanosecond parts are dropped.
  return Status{S_ISREG(st.st_mode), static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                static_cast<int64_t>(st.st_atim.tv_sec)};
}

void File::Close() {
  if (fd_ < 0) return;
  // The descriptor is cleared before close, so a failing close is never repeated by the
  // destructor.
  if (::close(std::exchange(fd_, -1)) != 0) throw FileError(path_, ErrnoText());
}

std::string ReadWholeFile(const std::string& path) {
  File file = File::OpenToRead(path);
  std::string out;
  char block[65536];
  while (const int64_t n = file.Read(block, sizeof block)) out.append(block, static_cast<size_t>(n));
  return out;
}

void AppendToFile(const std::string& path, std::string_view text) { File::Open(path, OpenFor::kAppend).Write(text); }

// rename replaces an existing destination in one step; a failure is reported under the
// destination's name.
void RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw FileError(to, ErrnoText());
}

}  // namespace plat
