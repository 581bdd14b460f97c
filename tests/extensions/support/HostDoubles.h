// Doubles around the real plugin host: an empty model as its task host and a fetcher that
// answers every request at once. No test framework needed, so benchmarks use them too.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "document/TaskHost.h"
#include "document/support/OpenDocumentHost.h"
#include "http/Fetch.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"

namespace extensions_testing {

using EmptyDocument = document_testing::OpenDocumentHost;

/// Answers every request at once with the same body.
class ServingFetcher : public http::Fetcher {
 public:
  explicit ServingFetcher(std::string body) : body_(std::move(body)) {}
  std::uint64_t Start(http::FetchRequest) override {
    done_.emplace_back(++last_, http::FetchResponse{200, {}, {body_.begin(), body_.end()}});
    return last_;
  }
  void Cancel(std::uint64_t id) override { std::erase_if(done_, [id](const auto& entry) { return entry.first == id; }); }
  std::vector<std::pair<std::uint64_t, http::FetchResult>> TakeCompleted() override { return std::exchange(done_, {}); }

 private:
  std::string body_;
  std::uint64_t last_ = 0;
  std::vector<std::pair<std::uint64_t, http::FetchResult>> done_;
};

}  // namespace extensions_testing
