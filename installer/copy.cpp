#include "installer/copy.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "installer/errors.h"
#include "installer/fsutil.h"

namespace installer {
namespace {

struct RelativeEntry {
  std::string sourceFolder;
  std::vector<std::string> relative;  // srcDir's name, then the path below it
  std::vector<std::string> files;
};

// Collects one entry per readable folder. relative is taken by value because each subfolder
// extends its own copy.
void walk(const std::string& folder, std::vector<std::string> relative,
          std::vector<RelativeEntry>& out) {
  std::vector<std::string> names;
  try {
    names = listFolder(folder);
  } catch (const FileSystemError&) {
    return;  // an unreadable folder contributes nothing
  }
  RelativeEntry entry{folder, relative, {}};
  std::vector<std::string> subfolders;
  for (const std::string& name : names) {
    std::string path = joinPath(folder, name);
    if (isFolder(path)) {
      // A link to a folder goes in neither list; following one that points at an ancestor would
      // recurse without end.
      if (!isSymlink(path)) subfolders.push_back(name);
    } else {
      entry.files.push_back(name);
    }
  }
  // Added before the subfolders, so parents precede children. A folder without files still gets an
  // entry and is therefore created in the target.
  out.push_back(std::move(entry));
  for (const std::string& name : subfolders) {
    std::vector<std::string> rel = relative;
    rel.push_back(name);
    walk(joinPath(folder, name), std::move(rel), out);
  }
}

// For a source /src/tool holding a folder lib, the entries' relative parts are {tool} and {tool,
// lib}.
std::vector<RelativeEntry> relativeWalk(const std::string& srcDir) {
  std::vector<RelativeEntry> out;
  walk(srcDir, {lastComponent(srcDir)}, out);
  return out;
}

void copyFileInto(const std::string& file, const FolderHandle& dir, const std::string& dirPath,
                  const CopyRules& rules) {
  std::string name = lastComponent(file);
  if (rules.ignored(name)) return;
  copyFileAt(file, dir, name, joinPath(dirPath, name));
}

// The walk is complete before the first folder is created, so folders made by the copy do not show
// up in it.
void recursiveCopyInto(const std::string& srcDir, const FolderHandle& root,
                       const std::string& rootPath, const CopyRules& rules) {
  for (const RelativeEntry& entry : relativeWalk(srcDir)) {
    FolderHandle dir;
    const FolderHandle* cur = &root;
    std::string path = rootPath;
    for (const std::string& comp : entry.relative) {
      path = joinPath(path, comp);
      bool created = false;
      // From the second component on, cur points at dir itself. The call finishes with the
      // parent's handle before the assignment replaces it, so {tool, lib} opens tool from root and
      // then lib from tool.
      dir = openSubfolderNoFollow(*cur, comp, path, /*create=*/true, &created);
      // Folders that were already there keep their permissions.
      if (created) ensureReadableFd(dir.fd(), path);
      cur = &dir;
    }
    // relative holds at least the source's own name, so dir is open by now.
    for (const std::string& name : entry.files)
      copyFileInto(joinPath(entry.sourceFolder, name), dir, path, rules);
  }
}

void copyDirectoryInto(const std::string& directory, const FolderHandle& root,
                       const std::string& rootPath, const CopyRules& rules) {
  std::string name = lastComponent(directory);
  std::string target = joinPath(rootPath, name);
  struct stat st;
  // Not following links means a link or plain file of this name also counts as existing and needs
  // the same permission to be replaced.
  if (::fstatat(root.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // Asked only when something is in the way, so a first installation works without the
    // deletableDirectories setting.
    if (!rules.deletable(name))
      throw InvalidFolderDeletionError("Not allowed to delete folder: " + target,
                                       "copyDirectoryToTarget");
    // Removing the old tree first keeps files that the source no longer has from lingering.
    removeTreeAt(root, name, target);
  } else if (errno != ENOENT) {
    throw FileSystemError::fromErrno(errno, "Cannot inspect", target, "copyDirectoryToTarget");
  }
  recursiveCopyInto(directory, root, rootPath, rules);
}

}  // namespace

bool CopyRules::ignored(const std::string& fileName) const {
  return std::find(ignoreFiles.begin(), ignoreFiles.end(), fileName) != ignoreFiles.end();
}

bool CopyRules::deletable(const std::string& folderName) const {
  // Unset and empty differ: an empty list simply makes no folder deletable.
  if (!deletableDirectories) throw MissingSettingError("deletableDirectories", "copyDirectoryToTarget");
  return std::find(deletableDirectories->begin(), deletableDirectories->end(), folderName) !=
         deletableDirectories->end();
}

// Lists without copying and without applying CopyRules, so names that a copy would skip still
// appear.
std::vector<WalkEntry> allInstallationFilesForTargetRoot(const std::string& srcDir,
                                                         const std::string& targetRoot) {
  std::vector<WalkEntry> out;
  for (RelativeEntry& e : relativeWalk(srcDir))
    out.push_back({e.sourceFolder, joinListToPath(targetRoot, e.relative), std::move(e.files),
                   e.relative});
  return out;
}

void installFiles(const std::vector<std::string>& files, const std::string& targetRoot,
                  const CopyRules& rules) {
  // The temporary handle stays open until the call returns.
  installFilesInto(files, openTrustedFolder(targetRoot), targetRoot, rules);
}

void installFilesInto(const std::vector<std::string>& files, const FolderHandle& root,
                      const std::string& rootPath, const CopyRules& rules) {
  // An exception ends the loop: earlier items stay copied, later ones are not attempted.
  for (const std::string& item : files) {
    if (isFolder(item))
      copyDirectoryInto(item, root, rootPath, rules);
    else
      copyFileInto(item, root, rootPath, rules);
  }
}

void copyFileToTarget(const std::string& file, const std::string& targetDir,
                      const CopyRules& rules) {
  // Tested before the target is opened, so an ignored file never touches the target folder.
  if (rules.ignored(lastComponent(file))) return;
  copyFileInto(file, openTrustedFolder(targetDir), targetDir, rules);
}

void copyDirectoryToTarget(const std::string& directory, const std::string& targetRoot,
                           const CopyRules& rules) {
  copyDirectoryInto(directory, openTrustedFolder(targetRoot), targetRoot, rules);
}

// Unlike copyDirectoryToTarget this merges: a folder already there is neither checked nor removed,
// and files the source lacks remain.
void recursiveCopy(const std::string& srcDir, const std::string& targetRoot,
                   const CopyRules& rules) {
  recursiveCopyInto(srcDir, openTrustedFolder(targetRoot), targetRoot, rules);
}

void ensureReadable(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    throw FileSystemError::fromErrno(errno, "Cannot read the permissions of", path, "ensureReadable");
  if (S_ISLNK(st.st_mode))
    throw UnsafePathError("Refusing to change modes through the symbolic link '" + path + "'",
                          "ensureReadable");
  if (::chmod(path.c_str(), readableMode(st.st_mode)) != 0)
    throw FileSystemError::fromErrno(errno, "Cannot change the permissions of", path, "ensureReadable");
}

}  // namespace installer
