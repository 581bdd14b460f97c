// The folder and HTTP sources of a material library.
#include "gui/MaterialLibrarySource.h"

#include <fmt/format.h>

#include "platform/PathText.h"
#include "platform/RegularFile.h"

namespace gui {
namespace {

// Two sources offer one contract: Fetch returns an id at once, and TakeResults later hands over
// each finished fetch under that id, with either its bytes or a message. The HTTP source leaves
// the waiting to its fetcher and treats every status but 200 as a failure. The folder source reads
// the file inside Fetch and only queues the outcome, so its caller waits for the disk.
class HttpLibrarySource final : public MaterialLibrarySource {
 public:
  HttpLibrarySource(std::unique_ptr<http::Fetcher> fetcher, std::string base)
      : fetcher_(std::move(fetcher)), base_(std::move(base)) {}

  std::uint64_t Fetch(std::string path) override {
    http::FetchRequest request;
    // The slash is added here, which is why MakeHttpLibrarySource strips those at the end of the
    // base.
    request.url = base_ + "/" + path;
    request.max_response_bytes = kMaxLibraryFileBytes;
    return fetcher_->Start(std::move(request));
  }

  std::vector<LibraryFetchResult> TakeResults() override {
    std::vector<LibraryFetchResult> results;
    for (auto& [id, fetched] : fetcher_->TakeCompleted()) {
      if (!fetched) {
        results.push_back({id, std::unexpected(std::move(fetched.error()))});
      } else if (fetched->status != 200) {
        results.push_back({id, std::unexpected(fmt::format("The library answered with status {}", fetched->status))});
      } else {
        results.push_back({id, std::move(fetched->body)});
      }
    }
    return results;
  }

 private:
  std::unique_ptr<http::Fetcher> fetcher_;
  std::string base_;
};

class FolderLibrarySource final : public MaterialLibrarySource {
 public:
  explicit FolderLibrarySource(std::filesystem::path root) : root_(std::move(root)) {}

  std::uint64_t Fetch(std::string path) override {
    // Ids start at 1 and are not reused, and a failed read gets one too, since its message travels
    // as a result.
    const std::uint64_t id = ++lastId_;
    results_.push_back({id, Read(path)});
    return id;
  }

  std::vector<LibraryFetchResult> TakeResults() override { return std::exchange(results_, {}); }

 private:
  std::expected<std::vector<std::uint8_t>, std::string> Read(const std::string& path) const {
    std::filesystem::path file;
    try {
      // Converting or joining the path can throw; that becomes the same message as a missing file,
      // so Fetch still returns an id.
      file = root_ / platform::PathFromUtf8(path);
    } catch (const std::exception&) {
      return std::unexpected(fmt::format("The library has no {}", path));
    }
    // The limit counts from the first refused size.
    auto bytes = platform::ReadRegularFile(file, kMaxLibraryFileBytes + 1);
    if (bytes) return std::move(*bytes);
    if (bytes.error() == platform::ReadFileError::TooLarge) {
      // Shifting by 20 divides by 1048576, turning bytes into whole MB: 3145728 gives 3.
      return std::unexpected(fmt::format("The library's {} is larger than {} MB", path, kMaxLibraryFileBytes >> 20));
    }
    return std::unexpected(fmt::format("The library has no {}", path));
  }

  std::filesystem::path root_;
  std::uint64_t lastId_ = 0;
  std::vector<LibraryFetchResult> results_;
};

}  // namespace

// A base of "lib//" becomes "lib", so a request reads "lib/index.json" rather than
// "lib///index.json".
std::unique_ptr<MaterialLibrarySource> MakeHttpLibrarySource(std::unique_ptr<http::Fetcher> fetcher, std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return std::make_unique<HttpLibrarySource>(std::move(fetcher), std::move(base));
}

std::unique_ptr<MaterialLibrarySource> MakeFolderLibrarySource(std::filesystem::path root) {
  return std::make_unique<FolderLibrarySource>(std::move(root));
}

}  // namespace gui
