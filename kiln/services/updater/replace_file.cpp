/*
 * Replaces a file in one step: the source descriptor is copied from its start into a hidden
 * temporary file beside the target, which gets the target's owner and permission bits, is flushed,
 * and is then renamed over the target. Fd closes a descriptor when it leaves scope unless release
 * hands it off. Every failure after the temporary file exists unlinks it, so the target keeps its
 * old bytes.
 */
#include "updater/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kiln {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string system_error() { return std::strerror(errno); }

bool copy_all(int from, int to) {
  // The source may sit at its end after being written; rewinding makes the copy start at byte
  // zero.
  if (::lseek(from, 0, SEEK_SET) != 0) return false;
  // In the kernel where it can; plain reads where the file systems differ.
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these two files, so the plain read and
    // write loop below takes over; any other error fails the copy.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take fewer bytes than asked, so the rest of the piece is written until all `got`
    // bytes are out.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
}

}  // namespace

Result<> replace_file(const std::filesystem::path& target, int source) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const auto failed = [&](const std::string& what) {
    return fail("cannot install the update over " + target.string() + ": " + what);
  };
  struct stat current {};
  if (::stat(target.c_str(), &current) != 0) return failed(system_error());

  // For a target named app this is ".app.update-XXXXXX" in the same folder, since a rename only
  // replaces in one step within one file system.
  std::string name = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
  Fd file(::mkostemp(name.data(), O_CLOEXEC));
  if (file.get() < 0) return failed("the folder " + folder.string() + " is not writable (" + system_error() + ")");
  const auto abandon = [&](const std::string& what) {
    ::unlink(name.c_str());
    return failed(what);
  };
  if (!copy_all(source, file.get())) return abandon("writing the new file: " + system_error());
  // The owner can only be kept by a privileged process; elsewhere it is ours already.
  if (::fchown(file.get(), current.st_uid, current.st_gid) != 0 && errno != EPERM)
    return abandon("keeping the owner: " + system_error());
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type bits of st_mode.
  if (::fchmod(file.get(), current.st_mode & 07777) != 0) return abandon("keeping the permissions: " + system_error());
  if (::fsync(file.get()) != 0) return abandon("flushing the new file: " + system_error());
  // release takes the descriptor from Fd so that a close error can be reported here.
  if (::close(file.release()) != 0) return abandon("closing the new file: " + system_error());
  if (::rename(name.c_str(), target.c_str()) != 0) return abandon("renaming the new file: " + system_error());
  // The rename itself lasts once the folder is on disk.
  Fd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return {};
}

}  // namespace kiln
