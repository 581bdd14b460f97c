// The extension manager: the window that lists every plugin with its version, author, origin,
// catalog verdict, problems and permissions and turns them on and off, and the confirmation
// shown whenever a chosen plugin package waits to be installed. Both draw from a plain view
// and leave every change as a request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "gui/MenuEntry.h"
#include "gui/WidgetKit.h"
#include "plugincontract/PluginInstallPreview.h"

namespace gui {

/// One permission a plugin asks for.
struct ExtensionPermissionView {
  std::string text;
  bool granted = false;
};

/// What the window shows of one plugin.
struct ExtensionEntryView {
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::string author;
  bool builtIn = false;
  bool enabled = false;
  std::string error;  ///< why it did not load; empty when it did
  std::vector<ExtensionPermissionView> permissions;
  std::string digest;              ///< of the files it was installed from; empty for none
  std::uint32_t catalogStatus = 0;  ///< 0 not listed, 1 reviewed, 2 community, 3 other files
};

/// The frame's plugin facts the extension manager draws from.
struct ExtensionsView {
  std::vector<ExtensionEntryView> plugins;
  std::string pluginsFolder;  ///< UTF-8; empty without a data folder
  bool reloadPluginsOnChange = false;
  std::optional<extensions::PluginInstallPreview> installPreview;
  std::string pluginCatalogUrl;
  std::string pluginCatalogError;   ///< empty when the last read worked
  std::string pluginCatalogSource;  ///< the catalog's name in the trust texts
  bool editable = false;            ///< the document can be edited now
};

/// The window's view of the frame's plugin facts.
[[nodiscard]] ExtensionsView ExtensionsViewOf(const application::PresentationState& state);

/// A trust text and its tone.
struct CatalogVerdictText {
  std::string text;
  TextTone tone = TextTone::Plain;
};

/// What the catalog named `catalogName` says of a version (0 not listed, 1 reviewed,
/// 2 community, 3 other files); an unlisted one gets the warning only with `warnUnlisted`.
[[nodiscard]] CatalogVerdictText DescribeCatalogVerdict(std::uint32_t verdict, std::string_view catalogName,
                                                        bool warnUnlisted);

class ImExtensions {
 public:
  static constexpr const char* kWindowName = "\xEE\x80\x87  Extensions###Extensions";
  static constexpr const char* kConfirmationName = "Install plugin?###InstallPlugin";

  /// Opens folders in the desktop's file manager through platform::OpenInShell.
  ImExtensions();

  /// "Manage Extensions...": opens the window.
  [[nodiscard]] MenuEntry GetMenuEntry();
  /// The confirmation (whenever `view` holds a preview), then the window while it is open.
  /// Called in every frame.
  void Draw(const ExtensionsView& view, std::vector<AppRequest>& requests);

  [[nodiscard]] bool IsOpen() const { return open_; }
  /// Replaces what "Open plugins folder" calls; an empty one makes the button do nothing.
  void SetFolderOpener(std::function<void(const std::filesystem::path&)> opener) { opener_ = std::move(opener); }

 private:
  void DrawConfirmation(const ExtensionsView& view, std::vector<AppRequest>& requests);
  void DrawFolderBlock(const ExtensionsView& view, std::vector<AppRequest>& requests);
  void DrawEntry(const ExtensionsView& view, std::size_t index, std::vector<AppRequest>& requests);

  bool open_ = false;
  std::string catalogUrlInput_;
  std::string shownCatalogUrl_;
  std::function<void(const std::filesystem::path&)> opener_;
};

}  // namespace gui
