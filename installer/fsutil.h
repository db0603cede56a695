// fsutil.h - path texts and careful file-system operations.
//
// Paths are texts joined with "/" (added only when the left part does not
// already end in one). Listings keep the order the system returns.
//
// The installer runs as the superuser and writes into folders that other
// users may be able to change (the shared per-version folders live under a
// world-writable folder). So:
//   - openTrustedFolder follows a symbolic link on the way to a folder only
//     when the folder holding the link can be changed by no one but root (or
//     this process's user): owned by one of them, not writable by others, and
//     writable by its group only when that is root's group (or macOS's admin
//     group). Any other link is refused with UnsafePathError.
//   - openFolderWithin follows a link below a given boundary folder (a host
//     folder, the shared root) only when it stays inside that boundary.
//   - below an opened folder nothing is followed: every step uses O_NOFOLLOW
//     relative to the folder's descriptor, so a link planted inside a target
//     folder is refused, never written, removed or changed through.
// Failures throw FileSystemError (UnsafePathError for refused links).
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

namespace installer {

std::string joinPath(const std::string& left, const std::string& right);
std::string joinListToPath(const std::string& path, const std::vector<std::string>& items);
// Text after the last "/" (empty when the path ends in one).
std::string lastComponent(const std::string& path);
// Text before the last "/" ("" for a bare name, "/" for "/x").
std::string parentFolder(const std::string& path);

bool pathExists(const std::string& path);     // follows links
bool pathLexists(const std::string& path);    // the entry itself
bool isFolder(const std::string& path);       // follows links
bool isSymlink(const std::string& path);

// Entry names of a folder in listing order, without "." and "..".
std::vector<std::string> listFolder(const std::string& path);

// Owns one open descriptor.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(int fd) : fd_(fd) {}
  FolderHandle(FolderHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FolderHandle& operator=(FolderHandle&& o) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();
  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership of the descriptor.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Whether a link inside the folder described by st may be followed.
bool folderIsTrusted(const struct stat& st);

// Opens the folder at path, following only trusted links (see above). With
// createMissing, missing folders are made with kCreatedFolderMode;
// *created (optional) tells whether the last one was made by this call.
FolderHandle openTrustedFolder(const std::string& path, bool createMissing = false,
                               bool* created = nullptr);

// Opens the folder at path, which must be boundary itself or lie below it.
// boundary is opened as openTrustedFolder opens it. Below it a symbolic link
// is followed only when it names a place inside boundary: a relative target
// is resolved step by step from the folders already open (".." never climbs
// above boundary), an absolute one must start with boundary's own path. Any
// other link below boundary is refused (UnsafePathError), whoever owns the
// folder that holds it: a host folder owned by an ordinary user can be
// written, and no link in it leads anywhere else. What is checked is what is
// returned: the folder is open, so nothing can be swapped in afterwards.
// With createMissing, missing folders are made (boundary's included).
FolderHandle openFolderWithin(const std::string& boundary, const std::string& path,
                              bool createMissing = false, bool* created = nullptr);

// Opens (creating when asked and missing) the sub-folder name of parent
// without following a link. *created tells whether it was made here.
// shownPath names it in errors.
FolderHandle openSubfolderNoFollow(const FolderHandle& parent, const std::string& name,
                                   const std::string& shownPath, bool create, bool* created);

// Removes parent/name and everything below it; never follows a link. A
// name that is a link is refused (UnsafePathError), one that is not a
// folder fails (FileSystemError).
void removeTreeAt(const FolderHandle& parent, const std::string& name,
                  const std::string& shownPath);

// Copies the file at source (following a link) to parent/name: overwrites an
// existing plain file in place, or creates a new one (exclusively, mode 0600
// whatever the umask), then sets the source's permission bits and the three
// read bits before closing it. Refuses a target that is a link, a folder,
// not a plain file, or a file with other hard links.
void copyFileAt(const std::string& source, const FolderHandle& parent, const std::string& name,
                const std::string& shownPath);

// Mode of every folder the installer creates, whatever the umask.
constexpr mode_t kCreatedFolderMode = 0755;

// The permission bits of mode with the read bits for owner, group and others
// set, and for a folder the three search bits as well; the other bits stay.
mode_t readableMode(mode_t mode);

// Sets readableMode's bits on the open file or folder.
void ensureReadableFd(int fd, const std::string& shownPath);

}  // namespace installer
