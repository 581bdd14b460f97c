// Project file names, whole-file reads, replace-through-temporary writes and saves.
#include "document/ProjectFile.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <latch>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "document/ProjectFormat.h"
#include "document/src/ProjectSave.h"
#include "document/src/project/ProjectWriterLimits.h"
#include "document/src/project/ReleasingRead.h"
#include "platform/DurableFile.h"
#include "platform/RegularFile.h"

namespace document {
namespace {

constexpr std::string_view kProjectExtension = ".plen";
/// Files of this many bytes (0x7FFFFFFF) or more are refused.
constexpr std::uint64_t kProjectFileSizeLimit = std::uint64_t{kMaxProjectBytes} + 1;

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string ReadRefusal(platform::ReadFileError error, const std::filesystem::path& path) {
  switch (error) {
    case platform::ReadFileError::CannotOpen:
    case platform::ReadFileError::Folder:
    case platform::ReadFileError::NotRegular:
      break;
    case platform::ReadFileError::TooLarge:
      return "Project exceeds the supported file size";
    case platform::ReadFileError::ReadFailed:
      return "Could not read the complete project";
  }
  return fmt::format("Could not open project '{}'", path.string());
}

std::string ReplaceRefusal(platform::ReplaceError error) {
  switch (error) {
    case platform::ReplaceError::NoTemporary:
      return "Could not create a temporary file beside the project";
    case platform::ReplaceError::DiskFull:
      return "Could not write or replace project (the disk is full); the existing file was preserved";
    case platform::ReplaceError::ReadOnly:
      return "Could not write or replace project (the folder is read-only); the existing file was preserved";
    case platform::ReplaceError::WriteFailed:
      break;
  }
  return "Could not write or replace project; the existing file was preserved";
}

std::string TemporaryRefusal(const std::exception& e) {
  return fmt::format("Could not create a project temporary file: {}", e.what());
}

}  // namespace

bool IsProjectPath(const std::filesystem::path& path) {
  return AsciiLower(path.extension().string()) == kProjectExtension;
}

std::expected<std::filesystem::path, std::string> ValidateProjectFilename(std::filesystem::path path) {
  if (path.empty() || path.filename().empty()) {
    return std::unexpected(std::string("A project filename is required"));
  }
  if (!path.has_extension()) path += kProjectExtension;
  if (!IsProjectPath(path)) {
    return std::unexpected(std::string("Project output must use the .plen extension"));
  }
  return path;
}

std::expected<ProjectContents, std::string> ReadProjectFile(const std::filesystem::path& path) {
  platform::RemoveStaleTemporaries(path);
  auto bytes = platform::ReadRegularFileBytes(path, kProjectFileSizeLimit);
  if (!bytes) return std::unexpected(ReadRefusal(bytes.error(), path));
  // The bytes go back to the system on a thread of their own while the model is validated;
  // it is joined before the read returns.
  std::jthread freeing;
  const auto release = [&] {
    try {
      freeing = std::jthread([held = std::move(*bytes)]() mutable { held = platform::FileBytes(); });
    } catch (const std::system_error&) {
      *bytes = platform::FileBytes();
    }
  };
  return detail::ReadProjectReleasing(bytes->Bytes(), release);
}

std::expected<void, std::string> WriteProjectFile(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes) {
  auto validated = ValidateProjectFilename(target);
  if (!validated) return std::unexpected(std::move(validated.error()));
  platform::RemoveStaleTemporaries(*validated);
  try {
    const auto replaced = platform::ReplaceFileContents(*validated, bytes);
    if (!replaced) return std::unexpected(ReplaceRefusal(replaced.error()));
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(TemporaryRefusal(e));
  }
}

namespace detail {

std::expected<void, std::string> SaveProjectFile(const std::filesystem::path& target, const model::Model& model,
                                                 const std::optional<model::Camera>& camera, SaveSteps& steps) {
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
  steps = SaveSteps();
  auto validated = ValidateProjectFilename(target);
  if (!validated) return std::unexpected(std::move(validated.error()));
  platform::RemoveStaleTemporaries(*validated);

  // The sibling comes first, so that its pages are readied while the bytes are made. The
  // file's refusal is kept until the encoding and the check have spoken.
  std::optional<std::string> fileRefusal;
  std::optional<platform::StagedReplacement> staged;
  try {
    auto started = platform::StagedReplacement::Start(*validated);
    if (started) {
      staged.emplace(std::move(*started));
    } else {
      fileRefusal = ReplaceRefusal(started.error());
    }
  } catch (const std::exception& e) {
    fileRefusal = TemporaryRefusal(e);
  }

  const Clock::time_point encodeStart = Clock::now();
  std::optional<std::expected<EncodedBytes, std::string>> encoded;
  {
    SizeForecast forecast;
    // Readies the sibling for the size the encoder expects, as its forecast grows.
    std::jthread preparer;
    if (staged) {
      try {
        preparer = std::jthread([&](std::stop_token stop) {
          for (std::size_t seen = 0;;) {
            seen = forecast.WaitPast(seen, stop);
            if (stop.stop_requested()) return;
            staged->Prepare(seen, stop);
          }
        });
      } catch (const std::system_error&) {
        // No second thread: the fill takes its pages as it goes.
      }
    }
    // In pages: the bytes only go to the file, and no zeroing pass runs over them first.
    encoded = EncodeProject(model, camera, kMaxProjectBytes, true, BufferStorage::Pages,
                            preparer.joinable() ? &forecast : nullptr);
  }  // the preparer is stopped and joined here, before anything else uses `staged`
  steps.encode = since(encodeStart);
  if (!*encoded) return std::unexpected(encoded->error());  // `staged` removes the temporary file
  std::optional<EncodedBytes> buffer(std::move(**encoded));
  encoded.reset();
  const std::span<const std::uint8_t> bytes = buffer->Bytes();

  // Counted down once the fill no longer reads `bytes`.
  std::latch filledLatch(1);
  // Fills and flushes the sibling, timing both halves.
  const auto write = [&]() -> std::expected<void, platform::ReplaceError> {
    const Clock::time_point writeStart = Clock::now();
    auto filled = staged->Fill(bytes);
    steps.write = since(writeStart);
    filledLatch.count_down();
    if (!filled) return filled;
    const Clock::time_point flushStart = Clock::now();
    auto flushed = staged->Flush();
    steps.flush = since(flushStart);
    return flushed;
  };
  std::optional<std::expected<void, platform::ReplaceError>> written;
  std::expected<void, std::string> checked;
  {
    std::jthread writer;
    if (staged) {
      try {
        writer = std::jthread([&] { written = write(); });
      } catch (const std::system_error&) {
        // No second thread: the write follows the check on this one.
      }
    }
    const Clock::time_point checkStart = Clock::now();
    checked = CheckEncodedProject(bytes);
    steps.check = since(checkStart);
    if (writer.joinable()) {
      // Once checked and in the file the bytes are no longer needed: their memory goes back
      // to the system while the writer waits for the disk.
      filledLatch.wait();
      buffer.reset();
    }
  }                              // the writer is joined here
  if (!checked) return checked;  // `staged` removes the temporary file
  if (fileRefusal) return std::unexpected(std::move(*fileRefusal));
  if (!written) written = write();
  if (!*written) return std::unexpected(ReplaceRefusal(written->error()));
  const Clock::time_point commitStart = Clock::now();
  auto committed = staged->Commit();
  steps.commit = since(commitStart);
  if (!committed) return std::unexpected(ReplaceRefusal(committed.error()));
  return {};
}

}  // namespace detail

std::expected<void, std::string> SaveProjectFile(const std::filesystem::path& target, const model::Model& model,
                                                 const std::optional<model::Camera>& camera) {
  detail::SaveSteps steps;
  return detail::SaveProjectFile(target, model, camera, steps);
}

}  // namespace document
