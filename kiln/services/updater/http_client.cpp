/*
 * Runs one blocking HTTPS GET with libcurl, streaming the body into an HttpSink while enforcing
 * size, time, stall and cancellation limits. A Transfer on http_get's stack is shared by the write
 * and progress callbacks. on_data calls the sink's started once, on the first data, then counts
 * the bytes and forwards them, while on_progress polls the cancel flag. An error from the sink or
 * from the size check is stored in the Transfer, so it is reported instead of curl's generic write
 * failure. A response with an empty body still gets started, after curl returns.
 */
#include "updater/http_client.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>
#include <mutex>

namespace kiln {
namespace {

struct Transfer {
  CURL* curl = nullptr;
  const HttpRequest* request = nullptr;
  const HttpSink* sink = nullptr;
  bool started = false;
  std::uint64_t received = 0;
  std::optional<Error> error;  // ours, which curl would only call a write failure
};

Result<> start(Transfer& t) {
  t.started = true;
  long status = 0;
  // The status and length are read only once body data arrives or the transfer has ended.
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // curl reports -1 when no length was announced; the sink then gets nullopt.
  return t.sink->started(status, length >= 0 ? std::optional(static_cast<std::uint64_t>(length)) : std::nullopt);
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (!t.started) {
    if (auto ok = start(t); !ok) {
      t.error = ok.error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  // A max_size of zero means no limit. With max_size 1000 and chunks of 600 and 600, received
  // becomes 1200 and the second chunk is refused before the sink sees it.
  t.received += bytes;
  // An answer without a length, or longer than it said, is cut here.
  if (t.request->limits.max_size != 0 && t.received > t.request->limits.max_size) {
    t.error = Error{"the answer is larger than " + std::to_string(t.request->limits.max_size) + " bytes"};
    return CURL_WRITEFUNC_ERROR;
  }
  if (auto ok = t.sink->write({reinterpret_cast<const std::uint8_t*>(data), bytes}); !ok) {
    t.error = ok.error();
    return CURL_WRITEFUNC_ERROR;
  }
  // Returning anything other than the byte count makes curl stop the transfer.
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& t = *static_cast<Transfer*>(user);
  // A nonzero return aborts with CURLE_ABORTED_BY_CALLBACK, which http_get reports as "cancelled".
  // curl calls this only because NOPROGRESS is turned off.
  return t.request->cancelled != nullptr && t.request->cancelled->load() ? 1 : 0;
}

// curl on Debian reads its own compiled-in bundle and no variable; OpenSSL's
// default paths are the same system store with SSL_CERT_FILE and SSL_CERT_DIR
// honoured, so they replace curl's (loaded once, not twice).
CURLcode on_ssl_context(CURL*, void* context, void*) {
  // A failure ends the transfer as a certificate-store error.
  if (SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(context)) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<long> http_get(const HttpRequest& request, const HttpSink& sink) {
  static std::once_flag global;
  // curl_global_init is not thread-safe, and call_once runs it exactly once even when several
  // threads start requests together.
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("the HTTP client could not start");
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) {
    // Each header is sent as "name: value". On an allocation failure the list built so far is
    // freed, because no owner holds it yet.
    curl_slist* longer = curl_slist_append(list, (name + ": " + value).c_str());
    if (longer == nullptr) {
      curl_slist_free_all(list);
      return fail("the HTTP client could not start");
    }
    list = longer;
  }
  const std::unique_ptr<curl_slist, ListDeleter> headers(list);

  Transfer t{.curl = curl.get(), .request = &request, .sink = &sink, .started = false, .received = 0, .error = {}};
  char message[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Both the first request and any redirect are limited to https. A redirect to another scheme
  // fails with CURLE_UNSUPPORTED_PROTOCOL, which is reported further down.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Stops curl from using signals, which it would otherwise use for timeouts and which are unsafe
  // in a multithreaded process.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Clears curl's own certificate locations, so only the context callback's defaults remain.
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.limits.connect.count()));
  // For curl a zero timeout means none, the same as a zero total in HttpLimits.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.limits.total.count()));
  // Fewer than 1 byte per second for stall seconds ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.stall.count()));
  // Refuses early when the announced length is already too large; on_data covers answers without a
  // length.
  if (request.limits.max_size != 0)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.max_size));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);

  const CURLcode code = curl_easy_perform(c);
  // The stored error comes first, since curl would report it only as a write failure.
  if (t.error) return std::unexpected(*t.error);
  if (code == CURLE_ABORTED_BY_CALLBACK) return fail("cancelled");
  if (code == CURLE_FILESIZE_EXCEEDED)
    return fail("the answer is larger than " + std::to_string(request.limits.max_size) + " bytes");
  // A failure after at least one redirect was a redirect to another scheme; without one, the given
  // URL itself was not https and the generic message is used.
  if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    long redirects = 0;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    const char* address = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &address);
    if (redirects > 0 && address != nullptr)
      return fail(std::string("a redirect to an address that is not https was refused: ") + address);
  }
  // curl's own detailed message is preferred; the code's generic text is used when curl left the
  // buffer empty.
  if (code != CURLE_OK) return fail(message[0] != '\0' ? std::string(message) : curl_easy_strerror(code));
  // A response with no body never reached on_data, so the sink is started here.
  if (!t.started) {
    if (auto ok = start(t); !ok) return std::unexpected(ok.error());
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Any status is returned, 4xx and 5xx included; judging it is left to the caller.
  return status;
}

}  // namespace kiln
