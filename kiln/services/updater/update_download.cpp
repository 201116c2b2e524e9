/*
 * Downloads an update into a temporary file with no name, reports progress, then checks its
 * minisign signature and returns the open descriptor. For a prehashed signature, a
 * BackgroundDigest thread reads back each stretch the transfer has written and hashes it, so the
 * digest is ready when the transfer ends. A legacy signature is checked over a memory map of the
 * whole file. Progress goes out as one Started event, then Progress events at least 50 ms apart,
 * then Finished. On any failure the descriptor is closed, which deletes the file.
 */
#include "updater/update_download.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "updater/http_client.hpp"

namespace kiln {
namespace {

constexpr HttpLimits download_limits{.connect = std::chrono::seconds(10),
                                     .total = std::chrono::seconds(0),
                                     .stall = std::chrono::seconds(15),
                                     .max_size = max_update_size};
// Progress messages are gathered so a fast download does not flood the page.
constexpr auto progress_interval = std::chrono::milliseconds(50);

std::string system_error() { return std::strerror(errno); }

Result<int> unnamed_file() {
  std::error_code no_temp;
  std::filesystem::path folder = std::filesystem::temp_directory_path(no_temp);
  if (no_temp) folder = "/tmp";
  // O_TMPFILE makes a file with no name in the folder. Where the file system lacks it, open fails,
  // and a named file is made and then unlinked at once, which leaves the same kind of file.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = (folder / "kiln-update-XXXXXX").string();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot store the update in " + folder.string() + ": " + system_error());
  ::unlink(name.c_str());
  return fd;
}

Result<> write_all(int fd, std::span<const std::uint8_t> piece) {
  while (!piece.empty()) {
    const ssize_t put = ::write(fd, piece.data(), piece.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return fail("cannot store the update: " + system_error());
    // A short write leaves the rest in the span, so the loop goes on from where the kernel
    // stopped.
    piece = piece.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

// Hashes the file on a thread of its own, reading back what the transfer has
// written: hashing in the transfer's thread made a fast download 1.5 times
// slower than the transfer alone.
class BackgroundDigest {
 public:
  // thread_ is declared last, so the thread starts only after the mutex, condition variable and
  // counters it uses are built.
  explicit BackgroundDigest(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~BackgroundDigest() { stop(); }
  BackgroundDigest(const BackgroundDigest&) = delete;
  BackgroundDigest& operator=(const BackgroundDigest&) = delete;

  // The file now holds `total` bytes.
  void written(std::uint64_t total) {
    {
      std::lock_guard lock(mutex_);
      written_ = total;
    }
    wake_.notify_one();
  }

  // Once the file is complete.
  Result<minisign::Digest> finish() {
    stop();
    if (failed_) return fail("cannot read the update back: " + std::string(std::strerror(failed_)));
    return digest_.finish();
  }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    // Both finish and the destructor call stop; joinable keeps the second call from joining again.
    if (thread_.joinable()) thread_.join();
  }

  void run() {
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t hashed = 0;
    for (;;) {
      std::uint64_t available = 0;
      {
        std::unique_lock lock(mutex_);
        // Sleeps until more bytes are written or stop is called. After stop, any bytes still
        // unhashed are hashed before the thread returns.
        wake_.wait(lock, [&] { return done_ || written_ > hashed; });
        if (written_ == hashed) return;  // done, all of it hashed
        available = written_ - hashed;
      }
      // Reads at most one buffer per pass. With 3 MiB written and none hashed, this takes three
      // passes of 1 MiB each, checking the counter again between them.
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(available, buffer.size()));
      const ssize_t got = ::pread(fd_, buffer.data(), want, static_cast<off_t>(hashed));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // A read of zero bytes before `written_` is reached means the file is shorter than
        // reported, which is recorded as EIO. finish reads failed_ only after the join.
        failed_ = got < 0 ? errno : EIO;
        return;
      }
      digest_.update({buffer.data(), static_cast<std::size_t>(got)});
      hashed += static_cast<std::uint64_t>(got);
    }
  }

  int fd_;
  minisign::FileDigest digest_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t written_ = 0;
  bool done_ = false;
  int failed_ = 0;
  std::thread thread_;
};

Result<> verify_file(const minisign::PublicKey& key, const minisign::Signature& signature, int fd,
                     std::optional<BackgroundDigest>& digest) {
  if (signature.algorithm == minisign::Algorithm::prehashed) {
    // download_update made the digest exactly when this same signature is prehashed, so it is set
    // here.
    auto done = digest->finish();
    if (!done) return std::unexpected(done.error());
    return minisign::verify_digest(key, signature, *done);
  }
  // A legacy signature covers the file itself.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail("cannot read the update: " + system_error());
  const auto size = static_cast<std::size_t>(info.st_size);
  // mmap rejects a length of zero, so an empty file is checked as an empty span.
  if (size == 0) return minisign::verify(key, signature, {});
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return fail("cannot read the update: " + system_error());
  auto verified = minisign::verify(key, signature, {static_cast<const std::uint8_t*>(mapped), size});
  ::munmap(mapped, size);
  return verified;
}

}  // namespace

Result<int> download_update(const UpdateDownload& request) {
  auto fd = unnamed_file();
  if (!fd) return std::unexpected(fd.error());
  std::optional<BackgroundDigest> digest;
  if (request.manifest.signature.algorithm == minisign::Algorithm::prehashed) digest.emplace(*fd);
  std::uint64_t stored = 0;
  std::uint64_t unreported = 0;
  // The first piece is reported at once, the rest gathered.
  std::chrono::steady_clock::time_point reported_at{};
  const auto report = [&] {
    request.progress({{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});
    unreported = 0;
    reported_at = std::chrono::steady_clock::now();
  };
  const HttpSink sink{
      .started = [&](long status, std::optional<std::uint64_t> length) -> Result<> {
        if (status != 200) return fail("the update server answered status " + std::to_string(status));
        request.progress({{"event", "Started"},
                          {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json(nullptr)}}}});
        return {};
      },
      .write = [&](std::span<const std::uint8_t> piece) -> Result<> {
        if (auto written = write_all(*fd, piece); !written) return written;
        stored += piece.size();
        if (digest) digest->written(stored);
        unreported += piece.size();
        // Pieces that arrive within 50 ms of the last report are summed in `unreported`. After a
        // report, 16384-byte pieces at 10, 20 and 50 ms produce one Progress event with a
        // chunkLength of 49152 at the third.
        if (std::chrono::steady_clock::now() - reported_at >= progress_interval) report();
        return {};
      }};
  const auto status =
      http_get({request.manifest.url, request.headers, download_limits, request.cancelled}, sink);
  if (!status) {
    // Stops the digest thread before the descriptor it reads from is closed.
    digest.reset();
    ::close(*fd);
    return fail("update download failed: " + status.error().message);
  }
  // Sends the bytes gathered since the last report, so the chunk lengths add up to the whole file
  // before Finished.
  if (unreported > 0) report();
  request.progress({{"event", "Finished"}});
  auto verified = verify_file(request.key, request.manifest.signature, *fd, digest);
  // Stops the hashing thread, if finish has not already, before the descriptor is closed or handed
  // out.
  digest.reset();
  if (!verified) {
    ::close(*fd);
    return std::unexpected(verified.error());
  }
  return *fd;
}

}  // namespace kiln
