// HTTP exchanges on Linux through libcurl's multi interface, polled in short slices so that
// the cancel flag and the deadline are seen in every phase of a transfer.
#include "platform/HttpExchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "base/Check.h"

namespace platform {
namespace {

// How long one wait for network activity may last before the flag and the deadline are
// looked at again.
constexpr long kPollSliceMs = 50;
// The smallest step by which an answer body grows; larger bodies double, up to the limit.
constexpr std::size_t kMinBodyStep = 64 * 1024;
// A wish passed to libcurl, not a promise: the callbacks must take pieces of whatever length they
// are given.
constexpr long kReceiveBufferBytes = 256 * 1024;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Runs libcurl's global setup once per process, whichever thread comes first; call_once makes the
// others wait until `started` is set. A failure is remembered and not tried again.
bool StartLibrary() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return started;
}

// An absent part and a failed read both come back as an empty string. libcurl allocates the text,
// so it is copied and handed back with curl_free.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned int flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

// The address parsed by the same parser that the transfer uses, so that what is checked is
// what is connected to; credentials and the fragment are removed.
std::expected<UrlHandle, AddressError> ParseAddress(std::string_view url) {
  // c_str() below would end at an embedded NUL, and a shorter address than the caller's would be
  // parsed.
  if (url.find('\0') != std::string_view::npos) return std::unexpected(AddressError::NotAUrl);
  UrlHandle handle(curl_url());
  if (!handle) throw std::bad_alloc();
  const std::string text(url);
  // The flag lets the parser accept schemes libcurl cannot transfer, so that they reach the scheme
  // check and are reported as NotHttp. An address without a scheme still fails here, as NotAUrl.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return std::unexpected(AddressError::NotAUrl);
  }
  const std::string scheme = UrlPart(handle.get(), CURLUPART_SCHEME, 0);
  if (scheme != "http" && scheme != "https") return std::unexpected(AddressError::NotHttp);
  if (UrlPart(handle.get(), CURLUPART_HOST, 0).empty()) {
    return std::unexpected(AddressError::NotAUrl);
  }
  // Setting a part to null removes it. Credentials in the address are thus never turned into an
  // Authorization header.
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS,
                               CURLUPART_FRAGMENT}) {
    curl_url_set(handle.get(), part, nullptr, 0);
  }
  return handle;
}

std::string LibraryText(CURLcode code) {
  std::string text = curl_easy_strerror(code);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

// Header names are compared without regard to case, folding ASCII letters only and independent of
// the locale: a caller's "content-type" counts as "Content-Type", so BuildHeaderList does not add
// an entry for it.
bool HasHeader(std::span<const std::pair<std::string, std::string>> headers,
               std::string_view name) {
  return std::ranges::any_of(headers, [name](const auto& header) {
    return std::ranges::equal(header.first, name, [](char a, char b) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
      return lower(a) == lower(b);
    });
  });
}

// The caller's headers, and empty entries that remove what the library would add of its own
// (a default Accept, a form Content-Type for bodies, Expect: 100-continue).
HeaderList BuildHeaderList(std::span<const std::pair<std::string, std::string>> headers) {
  curl_slist* list = nullptr;
  // curl_slist_append copies the line, so a temporary may be passed. On failure it returns null
  // and leaves the old list as it was, which is why that list is freed here and `list` changes
  // only on success.
  const auto append = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) {
      curl_slist_free_all(list);
      throw std::bad_alloc();
    }
    list = grown;
  };
  for (const auto& [name, value] : headers) {
    // A CR or LF would start a further header line, and a NUL would cut the line at c_str(). The
    // explicit length 3 keeps the NUL in the searched set.
    CHECK(name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos &&
              value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
          "unchecked header line {}", name);
    // "Name;" is how the library sends a header whose value is empty.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  for (const char* name : {"Accept", "Content-Type", "Expect"}) {
    if (!HasHeader(headers, name)) append(std::string(name) + ":");
  }
  return HeaderList(list);
}

// What the callbacks collect during one transfer.
struct Transfer {
  // Both pointers are borrowed from Perform's arguments and must be set before the transfer
  // starts, as the callbacks use them unchecked.
  const HttpExchange* exchange = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  HttpReply reply;
  long lastStatus = 0;
  bool inHeaders = false;   // between a status line and the blank line after its headers
  // The one callback abort that counts as success: the answer's headers were all that was wanted.
  // libcurl reports each abort as the same write error, so Perform needs these flags to tell the
  // reasons apart.
  bool stoppedAfterHeaders = false;
  bool bodyTooLarge = false;
  bool headersTooLarge = false;
  std::uint64_t headerBytes = 0;  // of every answer so far, interim ones included
  bool sawCancel = false;
  bool outOfMemory = false;
};

// "HTTP/1.1 404 Not Found" gives 404: parsing starts after the first space and stops at the next
// non-digit. A line without a space or without digits there gives 0, which OnHeaderLine treats as
// a final status.
long StatusOfLine(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  long status = 0;
  std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
  return status;
}

// libcurl calls this once for each header line, the status line and the closing blank line
// included. Returning anything but the byte count aborts the transfer, so each abort first sets
// the flag that tells Perform why. Exceptions are caught here because they must not unwind through
// C code.
std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // headerBytes never passes the limit, so this subtraction cannot wrap, whereas adding `bytes`
  // first could.
  if (bytes > kMaxResponseHeaderBytes - transfer.headerBytes) {
    transfer.headersTooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.headerBytes += bytes;
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (line.starts_with("HTTP/")) {
      // A new answer begins: an interim 1xx answer's headers are forgotten.
      transfer.reply.rawHeaders.clear();
      transfer.lastStatus = StatusOfLine(line);
      transfer.inHeaders = true;
    } else if (!transfer.inHeaders) {
      // Trailers count towards the header limit but are not added to rawHeaders.
      return bytes;  // trailers after a chunked body
    } else if (line.empty()) {
      transfer.inHeaders = false;
      // 103 is interim, so the next status line is awaited; 204 is final. For a discarded body the
      // transfer ends here, before the body is fetched.
      const bool isFinal = transfer.lastStatus < 100 || transfer.lastStatus >= 200;
      if (isFinal && transfer.exchange->responseBody == ResponseBody::Discard) {
        transfer.stoppedAfterHeaders = true;
        return CURL_WRITEFUNC_ERROR;
      }
      return bytes;
    }
    // The status line is kept too, as the first line. Each line ends in CRLF whatever the server
    // sent, and the closing blank line is left out.
    transfer.reply.rawHeaders.append(line);
    transfer.reply.rawHeaders.append("\r\n");
  } catch (const std::bad_alloc&) {
    transfer.outOfMemory = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

std::size_t OnBodyBytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // One curl_multi_perform call may deliver many pieces, so the flag is also read here and not
  // just between the steps of Perform's loop. Relaxed order is enough, as no other data is read on
  // the strength of the flag.
  if (transfer.cancelled->load(std::memory_order_relaxed)) {
    transfer.sawCancel = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // OnHeaderLine normally ends such an exchange first; body bytes that arrive all the same end it
  // with the same result.
  if (transfer.exchange->responseBody == ResponseBody::Discard) {
    transfer.stoppedAfterHeaders = true;
    return CURL_WRITEFUNC_ERROR;
  }
  std::vector<std::uint8_t>& body = transfer.reply.body;
  const std::uint64_t limit = transfer.exchange->maxBodyBytes;
  // The body never outgrows the limit, so the subtraction cannot wrap. With a limit of 100 and 90
  // bytes held, 10 more are taken and 11 are refused whole.
  if (bytes > limit - body.size()) {
    transfer.bodyTooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  try {
    // Growth follows the bytes that arrived, never an announced length, and stops at the limit.
    const std::size_t needed = body.size() + bytes;
    if (needed > body.capacity()) {
      // A first piece of 10 KiB reserves 64 KiB; when that is full, 16 KiB more make it 128 KiB,
      // or 100 KiB if that is the limit. The cap never falls below `needed`, which the check above
      // has already held to the limit.
      const std::uint64_t grown = std::max<std::uint64_t>({needed, 2 * body.capacity(), kMinBodyStep});
      body.reserve(static_cast<std::size_t>(std::min(grown, limit)));
    }
    body.insert(body.end(), data, data + bytes);
  } catch (const std::bad_alloc&) {
    transfer.outOfMemory = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

// At least 1, even once the deadline has passed, because libcurl reads a timeout of 0 as "use the
// default" and not as "at once". The upper bound keeps the value within an int for
// curl_multi_poll.
long MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<long>(std::clamp<std::int64_t>(left.count(), 1, std::numeric_limits<int>::max()));
}

// The request line and body: the library picks a verb from how the body is given, so the
// exchange's method is named explicitly wherever that would differ.
void SetMethodAndBody(CURL* easy, const HttpExchange& exchange) {
  const bool head = exchange.method == "HEAD";
  // Besides choosing the verb, this tells libcurl not to wait for a body, which an answer to HEAD
  // lacks even when it announces a length.
  if (head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  if (!exchange.body.empty() || exchange.method == "POST") {
    // An empty POST is sent with "Content-Length: 0", never with a body read from elsewhere.
    static const char kNothing[] = "";
    const void* bytes = exchange.body.empty() ? static_cast<const void*>(kNothing)
                                              : static_cast<const void*>(exchange.body.data());
    // With the size given, a body containing zero bytes is sent whole instead of ending at the
    // first one. POSTFIELDS keeps only the pointer, so exchange.body must stay unchanged until the
    // transfer is over.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes);
    if (exchange.method != "POST") {
      const std::string method(exchange.method);
      // A PUT with a body goes out through libcurl's POST handling with only the verb replaced.
      // libcurl copies this string, so the local may end here.
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
  } else if (exchange.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (!head) {
    const std::string method(exchange.method);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

void SetPolicy(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed: the 3xx answer itself becomes the reply, and its target is for the
  // caller to judge.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 0L);
  // Keeps libcurl from taking login data for the host out of the user's .netrc file.
  curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate names the host connected to; the peer check alone would accept
  // a valid certificate of some other host.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // exchanges run on several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A cancelled name lookup is left to finish on its own instead of being waited for.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Hides a proxy's answer to CONNECT from the callbacks. Otherwise its "200" would look like the
  // final answer to OnHeaderLine, and a Discard exchange would stop before the real server had
  // replied.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Plenora");
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
}

ExchangeError Failure(ExchangeFailure failure, std::string detail = {}) {
  return ExchangeError{failure, std::move(detail)};
}

// Sets up one transfer, drives it to its end and turns the flags left by the callbacks and
// libcurl's code into one result. Running out of memory leaves as std::bad_alloc, which
// PerformHttpExchange translates.
std::expected<HttpReply, ExchangeError> Perform(const HttpExchange& exchange,
                                                const std::atomic<bool>& cancelled) {
  if (cancelled.load()) return std::unexpected(Failure(ExchangeFailure::Cancelled));
  auto address = ParseAddress(exchange.url);
  if (!address) {
    return std::unexpected(Failure(address.error() == AddressError::NotHttp
                                       ? ExchangeFailure::NotHttp
                                       : ExchangeFailure::NotAUrl));
  }
  if (!StartLibrary()) {
    return std::unexpected(Failure(ExchangeFailure::Network, LibraryText(CURLE_FAILED_INIT)));
  }
  EasyHandle easy(curl_easy_init());
  MultiHandle multi(curl_multi_init());
  if (!easy || !multi) throw std::bad_alloc();
  // libcurl keeps only the pointer to this list, so it must live as long as the transfer does.
  const HeaderList headers = BuildHeaderList(exchange.headers);

  Transfer transfer;
  transfer.exchange = &exchange;
  transfer.cancelled = &cancelled;
  CURL* e = easy.get();
  // Hands over the parsed address itself rather than its text, so nothing is parsed a second time.
  // The handle stays ours and must outlive the transfer.
  curl_easy_setopt(e, CURLOPT_CURLU, address->get());
  SetPolicy(e);
  SetMethodAndBody(e, exchange);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBodyBytes);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  // This lets libcurl refuse a body by its announced length before fetching it; OnBodyBytes holds
  // the limit for bodies that announce none. The option is signed, hence the cap.
  const std::uint64_t announcedLimit =
      std::min<std::uint64_t>(exchange.maxBodyBytes, std::numeric_limits<curl_off_t>::max());
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(announcedLimit));
  const long budget = MillisecondsLeft(exchange.deadline);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, budget);
  // Without this libcurl's own default connect timeout would apply, whatever the deadline;
  // connecting may now use up the whole budget.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, budget);

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
    return std::unexpected(Failure(ExchangeFailure::Network, LibraryText(CURLE_FAILED_INIT)));
  }
  // Removes the transfer from the multi handle on every way out, before either is destroyed.
  const std::unique_ptr<CURL, std::function<void(CURL*)>> attached(
      e, [m = multi.get()](CURL* handle) { curl_multi_remove_handle(m, handle); });

  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    // Does whatever can be done without waiting and runs the callbacks on this thread. Its return
    // value concerns the multi handle only; how the transfer itself ended comes from
    // curl_multi_info_read.
    const CURLMcode step = curl_multi_perform(multi.get(), &running);
    if (step != CURLM_OK) {
      return std::unexpected(Failure(ExchangeFailure::Network, curl_multi_strerror(step)));
    }
    // Looked at before the flag and the deadline, so a transfer that finishes in this step is
    // judged by its own result even if the deadline has just passed.
    if (running == 0) {
      int left = 0;
      const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
      code = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result
                                                                  : CURLE_FAILED_INIT;
      break;
    }
    if (cancelled.load()) return std::unexpected(Failure(ExchangeFailure::Cancelled));
    if (std::chrono::steady_clock::now() > exchange.deadline) {
      return std::unexpected(Failure(ExchangeFailure::TimedOut));
    }
    // With 20 ms left the wait is 20 ms instead of 50. It is never 0, so the loop does not spin as
    // the deadline arrives.
    const int slice = static_cast<int>(std::min(kPollSliceMs, MillisecondsLeft(exchange.deadline)));
    curl_multi_poll(multi.get(), nullptr, 0, slice, nullptr);
  }

  // The callbacks' own reasons come before `code`, which says just CURLE_WRITE_ERROR for each of
  // them.
  if (transfer.outOfMemory) throw std::bad_alloc();
  if (transfer.sawCancel) return std::unexpected(Failure(ExchangeFailure::Cancelled));
  if (transfer.headersTooLarge) return std::unexpected(Failure(ExchangeFailure::HeadersTooLarge));
  if (transfer.bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(Failure(ExchangeFailure::BodyTooLarge));
  }
  if (code == CURLE_OPERATION_TIMEDOUT) return std::unexpected(Failure(ExchangeFailure::TimedOut));
  // A write error is accepted only when the callbacks stopped on purpose after the headers. For
  // other errors the flag is read once more, so that a cancel arriving during the failing step is
  // reported as Cancelled.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.stoppedAfterHeaders)) {
    if (cancelled.load()) return std::unexpected(Failure(ExchangeFailure::Cancelled));
    return std::unexpected(Failure(ExchangeFailure::Network, LibraryText(code)));
  }
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &transfer.reply.status);
  return std::move(transfer.reply);
}

}  // namespace

// An https address with path /a, query b=1 and fragment c gives secure, port 443 and the object
// "/a?b=1". It uses the same ParseAddress as the transfer, so both accept and refuse the same
// addresses.
std::expected<HttpAddress, AddressError> SplitHttpAddress(std::string_view url) {
  auto parsed = ParseAddress(url);
  if (!parsed) return std::unexpected(parsed.error());
  CURLU* handle = parsed->get();
  HttpAddress address;
  address.host = UrlPart(handle, CURLUPART_HOST, 0);
  address.secure = UrlPart(handle, CURLUPART_SCHEME, 0) == "https";
  // The flag supplies the scheme's port, 80 or 443, when the address names none. The parser
  // refuses ports above 65535, so the narrowing below loses nothing.
  const std::string port = UrlPart(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  unsigned int number = 0;
  std::from_chars(port.data(), port.data() + port.size(), number);
  address.port = static_cast<std::uint16_t>(number);
  address.object = UrlPart(handle, CURLUPART_PATH, 0);
  if (address.object.empty()) address.object.push_back('/');
  const std::string query = UrlPart(handle, CURLUPART_QUERY, 0);
  // The part comes without its "?", which is put back here; an empty query adds nothing.
  if (!query.empty()) address.object += "?" + query;
  return address;
}

// Memory running out, in Perform or flagged by a callback, becomes a Network failure with
// libcurl's text for it. Other exceptions are not caught here.
std::expected<HttpReply, ExchangeError> PerformHttpExchange(const HttpExchange& exchange,
                                                            const std::atomic<bool>& cancelled) {
  try {
    return Perform(exchange, cancelled);
  } catch (const std::bad_alloc&) {
    return std::unexpected(Failure(ExchangeFailure::Network, LibraryText(CURLE_OUT_OF_MEMORY)));
  }
}

}  // namespace platform
