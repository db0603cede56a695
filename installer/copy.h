// copy.h - copying plan entries into their target folder.
//
// A file item overwrites the file of the same name; a folder item replaces a
// folder of the same name as a whole, and only when that name is deletable.
// Whatever is copied or created ends readable by everyone, whatever the
// umask: folders are made 0755 and get the search bits with the read bits,
// files keep the source's permission bits (execute bits included) and get
// the read bits. Files named in ignoreFiles are skipped, also
// inside copied trees. Nothing is rolled back after a failure.
// Inside a target folder no link is followed (see fsutil.h): a planted
// symbolic link, a hard-linked file or a special file is refused with
// UnsafePathError. Failures of the system are FileSystemError; a folder that
// may not be replaced is InvalidFolderDeletionError; a replacement needed
// while deletableDirectories is not set is MissingSettingError.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace installer {

class FolderHandle;

struct CopyRules {
  std::vector<std::string> ignoreFiles{".DS_Store"};
  // nullopt when the settings file does not define deletableDirectories.
  std::optional<std::vector<std::string>> deletableDirectories;

  bool ignored(const std::string& fileName) const;
  // Throws MissingSettingError when deletableDirectories is not set.
  bool deletable(const std::string& folderName) const;
};

// One folder of a copied tree: source folder, its target folder, the names
// of its file entries (listing order), and the target folder's components
// below targetRoot (the copied folder's own name first).
struct WalkEntry {
  std::string sourceFolder;
  std::string targetFolder;
  std::vector<std::string> files;
  std::vector<std::string> relative;
};

// Top-down, depth-first walk of srcDir; srcDir maps to targetRoot/<its name>.
// Links to folders are left out; folders that cannot be listed give nothing.
std::vector<WalkEntry> allInstallationFilesForTargetRoot(const std::string& srcDir,
                                                         const std::string& targetRoot);

// Copies every item into targetRoot, in order.
void installFiles(const std::vector<std::string>& files, const std::string& targetRoot,
                  const CopyRules& rules);
// The same into a target folder that is already open (rootPath names it).
void installFilesInto(const std::vector<std::string>& files, const FolderHandle& root,
                      const std::string& rootPath, const CopyRules& rules);
void copyFileToTarget(const std::string& file, const std::string& targetDir,
                      const CopyRules& rules);
void copyDirectoryToTarget(const std::string& directory, const std::string& targetRoot,
                           const CopyRules& rules);
void recursiveCopy(const std::string& srcDir, const std::string& targetRoot,
                   const CopyRules& rules);

// Sets the three read bits of the file or folder, and a folder's three
// search bits (a link is refused).
void ensureReadable(const std::string& path);

}  // namespace installer
