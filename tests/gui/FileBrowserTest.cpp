// The file browser's steps: places, filters, scanning and order, crumbs, typed locations,
// new folders and the browser's own history and bookmarks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "gui/FileBrowser.h"
#include "support/ScratchFolder.h"
#include "support/WithoutPermissionOverride.h"

namespace {
namespace fs = std::filesystem;
using testing_support::ScratchFolder;

void Touch(const fs::path& path, std::size_t bytes = 0) {
  // Creates the file, or empties an existing one. The stream closes when the function returns, so
  // the full size is on disk before a scan reads it.
  std::ofstream out(path, std::ios::binary);
  out << std::string(bytes, 'x');
}

std::vector<std::string> Names(const std::vector<gui::FileBrowserEntry>& entries) {
  // Keeps the order of the entries, so comparing the result checks the sorting as well as the
  // content.
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.displayName);
  return names;
}

std::vector<std::string> Labels(const std::vector<gui::FileBrowserCrumb>& crumbs) {
  std::vector<std::string> labels;
  for (const auto& crumb : crumbs) labels.push_back(crumb.label);
  return labels;
}

TEST(FileBrowserPlaces, UserDirsFileNamesTheFoldersAndMissingOnesAreLeftOut) {
  // A scratch folder stands in for Home, so the result does not depend on the folders of the user
  // who runs the test.
  ScratchFolder home("plenora_places");
  fs::create_directories(home.path() / "Schreibtisch");
  fs::create_directories(home.path() / "Documents");
  fs::create_directories(home.path() / "Bilder");
  const fs::path dirs = home.path() / "user-dirs.dirs";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read. It covers both spellings, $HOME and an absolute path, and one folder that does not
  // exist.
  std::ofstream(dirs) << "# written by xdg-user-dirs-update\n"
                      << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                      << "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n"
                      << "XDG_PICTURES_DIR=\"" << (home.path() / "Bilder").native() << "\"\n";
  const std::vector<gui::FileBrowserPlace> places = gui::FileBrowserPlacesFrom(home.path(), dirs);
  // Desktop and Pictures follow the file, and Documents, which the file does not mention, is found
  // by its name in Home. The download folder "Gone" is missing on disk, so the numbers jump from 2
  // to 4.
  const std::vector<gui::FileBrowserPlace> expected = {{0, "Home", home.path()},
                                                       {1, "Desktop", home.path() / "Schreibtisch"},
                                                       {2, "Documents", home.path() / "Documents"},
                                                       {4, "Pictures", home.path() / "Bilder"}};
  EXPECT_EQ(places, expected);
  // Without the file the folders of those names in Home count.
  fs::create_directories(home.path() / "Downloads");
  // With no file to name them, "Schreibtisch" and "Bilder" are not recognised. Home, Documents and
  // the new Downloads remain, which makes three.
  const auto fallback = gui::FileBrowserPlacesFrom(home.path(), home.path() / "missing.dirs");
  ASSERT_EQ(fallback.size(), 3u);
  EXPECT_EQ(fallback[1].path, home.path() / "Documents");
  EXPECT_EQ(fallback[2].path, home.path() / "Downloads");
  // A missing Home gives no places at all, although the file still names the existing "Bilder" by
  // its absolute path.
  EXPECT_TRUE(gui::FileBrowserPlacesFrom(home.path() / "nowhere", dirs).empty());
}

TEST(FileBrowserPlaces, DevicesAreRootAndTheMountedVolumes) {
  ScratchFolder media("plenora_media");
  fs::create_directories(media.path() / "USB STICK");
  fs::create_directories(media.path() / "Backup");
  // A plain file in the mount folder is not a volume and must not be listed.
  Touch(media.path() / "not-a-volume");
  // The second root does not exist and has to be passed over without an error.
  const fs::path roots[] = {media.path(), media.path() / "absent"};
  const auto devices = gui::FileBrowserDevicesFrom(roots);
  // "/" comes first and the volumes follow by name: "Backup" is before "USB STICK" although it was
  // created after it.
  const std::vector<gui::FileBrowserPlace> expected = {
      {5, "/", "/"}, {5, "Backup", media.path() / "Backup"}, {5, "USB STICK", media.path() / "USB STICK"}};
  EXPECT_EQ(devices, expected);
}

TEST(FileBrowserFilters, GroupsParseAndMatchExtensionsInAnyCase) {
  // A comma inside braces separates extensions, one outside separates groups. The last group has
  // no braces, so its extension serves as its label too.
  const auto groups = gui::ParseFileFilters("PNG image{.png},JPEG image{.jpg,.jpeg},.*");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].label, "PNG image");
  EXPECT_EQ(groups[1].extensions, (std::vector<std::string>{".jpg", ".jpeg"}));
  EXPECT_EQ(groups[2].label, ".*");
  EXPECT_TRUE(gui::FilterMatches(groups[1], "SHOT.JPEG"));
  EXPECT_TRUE(gui::FilterMatches(groups[0], "a.Png"));
  // Just the last extension counts, so this is a .txt file.
  EXPECT_FALSE(gui::FilterMatches(groups[0], "a.png.txt"));
  // A name that is nothing but a dot and letters is a hidden file without an extension, so it does
  // not match.
  EXPECT_FALSE(gui::FilterMatches(groups[0], ".png"));
  // The wildcard also takes a name with no dot in it.
  EXPECT_TRUE(gui::FilterMatches(groups[2], "anything"));
}

TEST(FileBrowserFilters, ChangingTheFilterSwapsOnlyAKnownExtension) {
  const auto groups = gui::ParseFileFilters("PNG image{.png},JPEG image{.jpg,.jpeg}");
  // The new extension is the first of the chosen group: .jpg, not .jpeg.
  EXPECT_EQ(gui::AdjustNameToFilter("shot.png", groups, groups[1]), "shot.jpg");
  // The old extension is recognised in any case, and the part before it, with its own dot, stays.
  EXPECT_EQ(gui::AdjustNameToFilter("shot.final.JPEG", groups, groups[0]), "shot.final.png");
  // ".backup" belongs to none of the groups, so it is taken as part of the name. An empty result
  // tells the caller to leave the name alone.
  EXPECT_EQ(gui::AdjustNameToFilter("shot.backup", groups, groups[1]), std::nullopt);
  EXPECT_EQ(gui::AdjustNameToFilter("shot", groups, groups[1]), std::nullopt);
  const auto all = gui::ParseFileFilters("All files{.*}");
  // The wildcard offers no particular extension to change to.
  EXPECT_EQ(gui::AdjustNameToFilter("data.png", groups, all[0]), std::nullopt);
}

TEST(FileBrowserFilters, BaseNameSelectionStopsBeforeTheExtension) {
  // The result is the number of characters to select: "Untitled" has 8. With two extensions just
  // the last is left out, so "archive.tar" gives 11; without one, as in ".profile" and "README",
  // the whole name is selected.
  EXPECT_EQ(gui::BaseNameEnd("Untitled.plen"), 8u);
  EXPECT_EQ(gui::BaseNameEnd("archive.tar.gz"), 11u);
  EXPECT_EQ(gui::BaseNameEnd(".profile"), 8u);
  EXPECT_EQ(gui::BaseNameEnd("README"), 6u);
}

TEST(FileBrowserList, ScanHidesDotNamesAndSortsFoldersFirstInNaturalOrder) {
  ScratchFolder folder("plenora_scan");
  for (const char* name : {"file10.txt", "file2.txt", "File1.txt", ".hidden", "b.png"}) Touch(folder.path() / name);
  fs::create_directories(folder.path() / "zeta");
  fs::create_directories(folder.path() / "Alpha");
  fs::create_directories(folder.path() / ".git");
  std::error_code error;
  // The file system returns entries in no fixed order, so the list is sorted before it is
  // compared.
  std::vector<gui::FileBrowserEntry> entries = gui::ScanFolder(folder.path(), error);
  EXPECT_FALSE(error);
  gui::SortEntries(entries, gui::FileSortColumn::Name, true);
  // Numbers compare by value, so file2 is before file10, and case is ignored, so b.png is before
  // File1.txt. The two dot names are gone.
  EXPECT_EQ(Names(entries),
            (std::vector<std::string>{"Alpha", "zeta", "b.png", "File1.txt", "file2.txt", "file10.txt"}));
  // Descending order turns round the folders and the files separately; the folders still come
  // first.
  gui::SortEntries(entries, gui::FileSortColumn::Name, false);
  EXPECT_EQ(Names(entries),
            (std::vector<std::string>{"zeta", "Alpha", "file10.txt", "file2.txt", "File1.txt", "b.png"}));
}

TEST(FileBrowserList, SizeOrderAndNaturalCompareCases) {
  ScratchFolder folder("plenora_sizes");
  Touch(folder.path() / "big", 300);
  Touch(folder.path() / "small", 3);
  Touch(folder.path() / "middle", 30);
  std::error_code error;
  auto entries = gui::ScanFolder(folder.path(), error);
  gui::SortEntries(entries, gui::FileSortColumn::Size, true);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"small", "middle", "big"}));
  // After the ascending sort the last entry is "big", so this ties the size to the right name.
  EXPECT_EQ(entries[2].size, 300u);
  EXPECT_LT(gui::NaturalCompare("file2", "file10"), 0);
  // The leading zero does not matter: 2 is less than 10.
  EXPECT_LT(gui::NaturalCompare("file02", "file10"), 0);
  EXPECT_GT(gui::NaturalCompare("file10", "file9"), 0);
  // The third letter decides, c before d. A comparison by bytes would put the capitals first and
  // give the opposite answer.
  EXPECT_LT(gui::NaturalCompare("abc", "ABD"), 0);
  // Names that differ in case alone must not compare equal, so that their order in the list is
  // settled.
  EXPECT_NE(gui::NaturalCompare("a", "A"), 0);
  EXPECT_EQ(gui::NaturalCompare("same", "same"), 0);
}

TEST(FileBrowserList, AVanishedFolderOrABrokenEntryListsWithoutThrowing) {
  ScratchFolder folder("plenora_broken");
  Touch(folder.path() / "kept.txt");
  // A link whose target does not exist. It must be listed like any other entry, which makes two
  // with kept.txt, and must not end the scan with an error.
  fs::create_symlink(folder.path() / "nowhere", folder.path() / "dangling");
  std::error_code error;
  const auto entries = gui::ScanFolder(folder.path(), error);
  EXPECT_FALSE(error);
  EXPECT_EQ(Names(entries).size(), 2u);
  gui::ImFileBrowser browser({}, {});
  browser.Open({"t", "", folder.path(), "", "Open"});
  EXPECT_NO_THROW(browser.NavigateTo(folder.path() / "gone"));
  EXPECT_TRUE(browser.Visible().empty());
  // Going to a file instead of a folder is also tolerated, and gives an empty list.
  EXPECT_NO_THROW(browser.NavigateTo(folder.path() / "kept.txt"));
  EXPECT_TRUE(browser.Visible().empty());
  EXPECT_TRUE(gui::ScanFolder(folder.path() / "gone", error).empty());
  // The same error variable was clear after the first scan, so it is the missing folder that has
  // set it.
  EXPECT_TRUE(error);
}

TEST(FileBrowserList, UnreadableFolderListsNothingWithoutThrowing) {
  // Root reads a folder whatever its permission bits say, which would make this test meaningless.
  // The guard lasts to the end of the test, and Binds tells whether the bits are respected.
  const testing_support::WithoutPermissionOverride bound;
  ASSERT_TRUE(bound.Binds());
  ScratchFolder folder("plenora_locked");
  const fs::path locked = folder.path() / "locked";
  fs::create_directories(locked);
  Touch(locked / "secret");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  std::error_code error;
  EXPECT_TRUE(gui::ScanFolder(locked, error).empty());
  EXPECT_TRUE(error);
  gui::ImFileBrowser browser({}, {});
  browser.Open({"t", "", folder.path(), "", "Open"});
  EXPECT_NO_THROW(browser.NavigateTo(locked));
  EXPECT_TRUE(browser.Visible().empty());
  // The browser does move to the unreadable folder; it shows it as empty and does not stay where
  // it was.
  EXPECT_EQ(browser.GetCurrentPath(), locked);
  // Gives the permissions back, since the file inside could not be listed or removed otherwise.
  // The checks after the first chmod are all non-fatal, so a failure among them cannot skip this
  // line.
  chmod(locked.c_str(), 0700);
}

TEST(FileBrowserList, SearchAndFilterPickTheShownEntries) {
  ScratchFolder folder("plenora_search");
  for (const char* name : {"Report.PNG", "report.txt", "photo.png", "other.jpg"}) Touch(folder.path() / name);
  fs::create_directories(folder.path() / "reports");
  std::error_code error;
  auto entries = gui::ScanFolder(folder.path(), error);
  gui::SortEntries(entries, gui::FileSortColumn::Name, true);
  const auto groups = gui::ParseFileFilters("PNG image{.png}");
  // VisibleEntries returns positions in entries and not copies, so the list must not be sorted
  // again while they are in use. A null group means no filter by extension.
  const auto shown = [&](const gui::FileFilterGroup* group, std::string_view search) {
    std::vector<std::string> names;
    for (std::size_t index : gui::VisibleEntries(entries, group, search)) names.push_back(entries[index].displayName);
    return names;
  };
  // The folder passes although it has no .png extension; otherwise a filter would block the way to
  // the files below it.
  EXPECT_EQ(shown(&groups[0], ""), (std::vector<std::string>{"reports", "photo.png", "Report.PNG"}));
  EXPECT_EQ(shown(nullptr, "REPORT"), (std::vector<std::string>{"reports", "Report.PNG", "report.txt"}));
  // Both conditions must hold: report.txt fails the filter and photo.png fails the search.
  EXPECT_EQ(shown(&groups[0], "rep"), (std::vector<std::string>{"reports", "Report.PNG"}));
}

TEST(FileBrowserCrumbs, InsideHomeOutsideAndTheRootAreCrumbedOnce) {
  const gui::FileBrowserPlace home{0, "Home", "/home/me"};
  const std::string homeLabel = std::string(gui::kHomeGlyph) + " Home";
  // The trailing slash must not add an empty crumb. Everything up to Home is folded into the first
  // one.
  const auto inside = gui::BuildCrumbs("/home/me/Documents/Work/", home);
  EXPECT_EQ(Labels(inside), (std::vector<std::string>{homeLabel, "Documents", "Work"}));
  EXPECT_EQ(inside[1].path, fs::path("/home/me/Documents"));
  EXPECT_EQ(inside[2].path, fs::path("/home/me/Documents/Work"));
  // Outside Home: the root crumb leads to "/" and the root separator is no crumb of its own.
  const auto outside = gui::BuildCrumbs("/x", home);
  EXPECT_EQ(Labels(outside), (std::vector<std::string>{gui::kDriveGlyph, "x"}));
  EXPECT_EQ(outside[0].path, fs::path("/"));
  EXPECT_EQ(outside[1].path, fs::path("/x"));
  EXPECT_EQ(gui::BuildCrumbs("/", home).size(), 1u);
  // "/home/meet" begins with the text "/home/me" but is not inside it, so whole path components
  // have to be compared.
  EXPECT_EQ(Labels(gui::BuildCrumbs("/home/meet", home)), (std::vector<std::string>{gui::kDriveGlyph, "home", "meet"}));
}

TEST(FileBrowserCrumbs, FittingHidesFromTheFrontAndKeepsTheLast) {
  const float widths[] = {50, 40, 40, 40, 60};
  // All fit: 230 + 4 separators of 10.
  EXPECT_EQ(gui::FirstShownCrumb(widths, 10, 20, 270), 0u);
  // 269: hide the first (-60) and add the ellipsis (+30): 240 fits.
  EXPECT_EQ(gui::FirstShownCrumb(widths, 10, 20, 269), 1u);
  // Hiding two takes 110 off the 270, and the ellipsis adds 30: 190 fits into 200.
  EXPECT_EQ(gui::FirstShownCrumb(widths, 10, 20, 200), 2u);
  // Nothing fits into a width of 1, yet the last crumb stays, so the folder in view is always
  // named.
  EXPECT_EQ(gui::FirstShownCrumb(widths, 10, 20, 1), 4u);
}

TEST(FileBrowserLocations, TypedLocationsOpenFoldersOrFillTheName) {
  ScratchFolder scratch("plenora_location");
  fs::create_directories(scratch.path() / "t");
  // The file itself does not exist. It is enough that its folder does, so the name of a new file
  // can be typed as well.
  const auto file = gui::ResolveTypedLocation((scratch.path() / "t" / "report.txt").native());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->folder, scratch.path() / "t");
  EXPECT_EQ(file->fileName, "report.txt");
  const auto folder = gui::ResolveTypedLocation((scratch.path() / "t").native() + "/");
  ASSERT_TRUE(folder);
  // Compares the folders themselves and not their spelling, so a slash kept at the end does no
  // harm.
  EXPECT_TRUE(fs::equivalent(folder->folder, scratch.path() / "t"));
  EXPECT_TRUE(folder->fileName.empty());
  // When the folder is missing there is no result at all, not even the file name.
  EXPECT_FALSE(gui::ResolveTypedLocation((scratch.path() / "missing" / "x").native()));
  EXPECT_FALSE(gui::ResolveTypedLocation((scratch.path() / "missing").native() + "/"));
  EXPECT_FALSE(gui::ResolveTypedLocation(""));
}

TEST(FileBrowserLocations, ALongLocationIsUsedWhole) {
  ScratchFolder scratch("plenora_long");
  fs::path deep = scratch.path();
  while (deep.native().size() < 2000) deep /= std::string(200, 'd');
  // Names of 200 characters stay under the usual limit of 255 for one component, and the whole
  // path, at most 2200, under the 4096 of Linux.
  fs::create_directories(deep);
  ASSERT_GT(deep.native().size(), 2000u);
  gui::ImFileBrowser browser({}, {});
  browser.Open({"t", "", scratch.path(), "", "Open"});
  browser.StartTypedLocation(deep.native());
  browser.ApplyTypedLocation(deep.native());
  EXPECT_EQ(browser.GetCurrentPath(), deep);
  EXPECT_FALSE(browser.InTypedLocation());
}

TEST(FileBrowserLocations, NewFolderNamesAreChecked) {
  ScratchFolder scratch("plenora_newfolder");
  // The backslash is refused too, although Linux would allow it in a name. The two dot names
  // contain no slash but share the message.
  for (const char* bad : {"a/b", "a\\b", "..", "."}) {
    const auto made = gui::CreateFolderIn(scratch.path(), bad);
    ASSERT_FALSE(made) << bad;
    EXPECT_EQ(made.error(), "Folder names cannot contain slashes.");
  }
  const auto made = gui::CreateFolderIn(scratch.path(), "Renders");
  ASSERT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(scratch.path() / "Renders"));
  const auto again = gui::CreateFolderIn(scratch.path(), "Renders");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "A folder with that name already exists.");
  // "a/b" must fail before anything is created; making the folders one by one would have left "a"
  // behind.
  EXPECT_FALSE(fs::exists(scratch.path() / "a"));
}

TEST(FileBrowserHistory, BookmarkingTwiceKeepsOneBookmark) {
  ScratchFolder scratch("plenora_bookmarks");
  gui::ImFileBrowser browser({}, {});
  browser.Open({"t", "", scratch.path(), "", "Open"});
  browser.BookmarkCurrentFolder();
  browser.BookmarkCurrentFolder();
  EXPECT_EQ(browser.GetBookmarks(), (std::vector<fs::path>{scratch.path()}));
  // Taking the flag also clears it, so the caller saves the bookmarks once for a change.
  EXPECT_TRUE(browser.TakeBookmarksChanged());
  EXPECT_FALSE(browser.TakeBookmarksChanged());
}

TEST(FileBrowserHistory, ParentStopsAtTheRoot) {
  gui::ImFileBrowser browser({}, {});
  browser.Open({"t", "", "/", "", "Open"});
  // The parent of "/" is "/" itself, so going up there changes nothing.
  browser.GoParent();
  EXPECT_EQ(browser.GetCurrentPath(), fs::path("/"));
  ScratchFolder scratch("plenora_parent");
  browser.NavigateTo(scratch.path());
  browser.GoParent();
  EXPECT_EQ(browser.GetCurrentPath(), scratch.path().parent_path());
}

}  // namespace
