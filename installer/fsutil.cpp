#include "installer/fsutil.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "installer/errors.h"

namespace installer {
namespace {

constexpr int kMaxLinks = 32;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Drops empty and "." components but keeps "..", which the walks must resolve themselves: after a
// link its meaning depends on where the link led. "a//b/./../c" gives a, b, "..", c.
std::vector<std::string> splitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/') {
      if (!cur.empty() && cur != ".") parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && cur != ".") parts.push_back(cur);
  return parts;
}

std::vector<std::string> namesOf(int fd, const std::string& shownPath) {
  // closedir also closes the descriptor given to fdopendir, so a duplicate is used and the caller
  // keeps fd. The duplicate shares its read position with fd, hence the rewind before reading.
  int dupFd = ::dup(fd);
  if (dupFd < 0) throw FileSystemError::fromErrno(errno, "Cannot list folder", shownPath);
  DIR* dir = ::fdopendir(dupFd);
  if (!dir) {
    int err = errno;
    ::close(dupFd);
    throw FileSystemError::fromErrno(err, "Cannot list folder", shownPath);
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
    errno = 0;
  }
  int err = errno;
  ::closedir(dir);
  if (err) throw FileSystemError::fromErrno(err, "Cannot list folder", shownPath);
  return names;
}

// Empties the folder open at fd, depth first, and leaves the folder itself to the caller. A
// symbolic link is unlinked as an entry and its target is not entered. A failure stops the work,
// and what was removed by then stays removed.
void removeContents(int fd, const std::string& shownPath) {
  // The names are collected before the first removal, so deleting does not disturb a listing in
  // progress.
  for (const std::string& name : namesOf(fd, shownPath)) {
    std::string shown = joinPath(shownPath, name);
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that has vanished since the listing needs no removal.
      if (errno == ENOENT) continue;
      throw FileSystemError::fromErrno(errno, "Cannot remove", shown, "removeTree");
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes the open fail if the folder was replaced by a link after the check above.
      int sub = ::openat(fd, name.c_str(), kDirFlags | O_NOFOLLOW);
      if (sub < 0) throw FileSystemError::fromErrno(errno, "Cannot remove", shown, "removeTree");
      FolderHandle subHandle(sub);
      removeContents(sub, shown);
      if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
        throw FileSystemError::fromErrno(errno, "Cannot remove", shown, "removeTree");
    } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
      throw FileSystemError::fromErrno(errno, "Cannot remove", shown, "removeTree");
    }
  }
}

}  // namespace

// An empty left gives right unchanged, so no leading "/" appears. An absolute right is not treated
// specially: "/a" and "/b" give "/a//b".
std::string joinPath(const std::string& left, const std::string& right) {
  if (left.empty() || left.back() == '/') return left + right;
  return left + "/" + right;
}

std::string joinListToPath(const std::string& path, const std::vector<std::string>& items) {
  std::string out = path;
  for (const std::string& item : items) out = joinPath(out, item);
  return out;
}

// A path ending in "/" gives an empty name.
std::string lastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a" gives "/", "a" gives an empty string, and "/a/b/" gives "/a/b", because only the text after
// the last slash is cut.
std::string parentFolder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows links, so a link whose target is missing counts as absent here but as present in
// pathLexists. Any other stat failure also reads as false.
bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool pathLexists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isSymlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Names come in the order the system delivers them, unsorted, without "." and "..".
std::vector<std::string> listFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) throw FileSystemError::fromErrno(errno, "Cannot list folder", path, "listFolder");
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
    errno = 0;
  }
  int err = errno;
  ::closedir(dir);
  if (err) throw FileSystemError::fromErrno(err, "Cannot list folder", path, "listFolder");
  return names;
}

// Closes the folder held so far before taking over the other. The source is set to -1 so that its
// destructor does not close the same descriptor again.
FolderHandle& FolderHandle::operator=(FolderHandle&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// Tells whether only root, the effective user or an accepted group can change the folder's
// entries. Mode 775 passes with owner 0 and group 0; mode 1777 fails whoever owns it, because the
// sticky bit is not considered.
bool folderIsTrusted(const struct stat& st) {
  bool owner = st.st_uid == 0 || st.st_uid == ::geteuid();
  if (!owner || (st.st_mode & S_IWOTH)) return false;
  if (!(st.st_mode & S_IWGRP)) return true;
  // Group-writable is fine for root's group (and, on macOS, for admin,
  // whose members may act as root anyway: /Applications is root:admin 775).
#ifdef __APPLE__
  if (st.st_gid == 80) return true;
#endif
  return st.st_gid == 0;
}

FolderHandle openSubfolderNoFollow(const FolderHandle& parent, const std::string& name,
                                   const std::string& shownPath, bool create, bool* created) {
  if (created) *created = false;
  bool made = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::openat(parent.fd(), name.c_str(), kDirFlags | O_NOFOLLOW);
    if (fd >= 0) {
      FolderHandle folder(fd);
      // Made here: readable and searchable by everyone, whatever the umask.
      struct stat st;
      if (made && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
          ::fchmod(fd, kCreatedFolderMode) != 0)
        throw FileSystemError::fromErrno(errno, "Cannot change the permissions of", shownPath);
      return folder;
    }
    int err = errno;
    if (err == ENOENT && create) {
      if (::mkdirat(parent.fd(), name.c_str(), kCreatedFolderMode) == 0) {
        made = true;
        if (created) *created = true;
      } else if (errno != EEXIST) {
        throw FileSystemError::fromErrno(errno, "Cannot create folder", shownPath);
      }
      continue;
    }
    struct stat st;
    if ((err == ELOOP || err == ENOTDIR) &&
        ::fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      throw UnsafePathError("Refusing to write through the symbolic link '" + shownPath +
                            "' inside a target folder");
    throw FileSystemError::fromErrno(err, "Cannot open folder", shownPath);
  }
  throw FileSystemError::fromErrno(ENOENT, "Cannot open folder", shownPath);
}

// Walks path from "/" or the current folder, resolving links by hand so that the folder holding
// each link can be checked before the link is followed. With createMissing, missing folders are
// made along the way, including those a link's target names. created tells about the last folder
// opened, not about its parents.
FolderHandle openTrustedFolder(const std::string& path, bool createMissing, bool* created) {
  if (created) *created = false;
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> todo = splitComponents(path);
  std::reverse(todo.begin(), todo.end());  // a stack: back() is next
  FolderHandle cur(::open(absolute ? "/" : ".", kDirFlags));
  if (!cur) throw FileSystemError::fromErrno(errno, "Cannot open folder", absolute ? "/" : ".");
  std::string shown = absolute ? "/" : "";
  int links = 0;
  while (!todo.empty()) {
    std::string comp = todo.back();
    todo.pop_back();
    std::string next = shown.empty() ? comp : joinPath(shown, comp);
    struct stat st;
    // A failed lookup is not reported here: openSubfolderNoFollow below either creates the missing
    // folder or throws.
    if (::fstatat(cur.fd(), comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      struct stat folder;
      if (::fstat(cur.fd(), &folder) != 0)
        throw FileSystemError::fromErrno(errno, "Cannot inspect folder", shown);
      if (!folderIsTrusted(folder))
        throw UnsafePathError("Refusing to follow the symbolic link '" + next +
                              "': the folder that holds it can be changed by other users");
      // Bounds the walk when links form a loop: the 33rd link throws ELOOP.
      if (++links > kMaxLinks)
        throw FileSystemError::fromErrno(ELOOP, "Cannot open folder", path);
      std::string target(static_cast<size_t>(st.st_size) + 256, '\0');
      ssize_t n = ::readlinkat(cur.fd(), comp.c_str(), target.data(), target.size());
      if (n < 0) throw FileSystemError::fromErrno(errno, "Cannot read link", next);
      // readlinkat adds no terminating zero, so its return value gives the length.
      target.resize(static_cast<size_t>(n));
      std::vector<std::string> parts = splitComponents(target);
      // Pushed in reverse so that the target's first component is next. For "l/c" with l pointing
      // to "x/y", the stack goes from c to c, y, x, and the walk continues with x, y, c.
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
      // An absolute target restarts at the root; a relative one continues from cur, the folder
      // that holds the link.
      if (!target.empty() && target[0] == '/') {
        cur = FolderHandle(::open("/", kDirFlags));
        if (!cur) throw FileSystemError::fromErrno(errno, "Cannot open folder", "/");
      }
      shown = next;  // keep naming the path as given
      continue;
    }
    bool made = false;
    cur = openSubfolderNoFollow(cur, comp, next, createMissing, &made);
    if (created) *created = made;
    shown = next;
  }
  return cur;
}

namespace {

// The components of path below boundary, or nullopt when path is neither
// boundary nor below it.
std::optional<std::vector<std::string>> componentsBelow(const std::string& boundary,
                                                        const std::string& path) {
  // Compares text only. The slash added to the prefix keeps "/a/bc" from counting as below "/a/b".
  // A ".." in the rest is returned as it stands, for the caller to check.
  std::string base = boundary;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string prefix = base == "/" ? base : base + "/";
  if (path == base || path == prefix) return std::vector<std::string>{};
  if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return splitComponents(path.substr(prefix.size()));
}

}  // namespace

// Opens path while keeping the walk inside boundary. Unlike openTrustedFolder it follows links
// whoever can change their folder, but refuses one that leads out. Only the way to boundary itself
// goes through openTrustedFolder and its rules.
FolderHandle openFolderWithin(const std::string& boundary, const std::string& path,
                              bool createMissing, bool* created) {
  if (created) *created = false;
  std::optional<std::vector<std::string>> below = componentsBelow(boundary, path);
  if (!below)
    throw UnsafePathError("Refusing to open '" + path + "': it is not inside '" + boundary + "'");
  bool made = false;
  // The open folders from boundary down to the current one: ".." pops.
  std::vector<FolderHandle> open;
  open.push_back(openTrustedFolder(boundary, createMissing, &made));
  std::vector<std::string> todo(below->rbegin(), below->rend());  // back() is next
  std::string shown = boundary, lastLink;
  int links = 0;
  auto outside = [&](const std::string& link) {
    return UnsafePathError("Refusing to follow the symbolic link '" + link + "': it leads outside '" +
                           boundary + "'");
  };
  while (!todo.empty()) {
    std::string comp = todo.back();
    todo.pop_back();
    std::string next = joinPath(shown, comp);
    // Popping returns to the folder the walk came through instead of asking the system for "..",
    // which could differ if a folder was moved. At boundary itself there is nothing to pop, so the
    // path is refused. With boundary "/s", a link "/s/d/l" to "../t" reaches "/s/t", while "/s/l"
    // to "../t" throws.
    if (comp == "..") {
      if (open.size() == 1) {
        if (!lastLink.empty()) throw outside(lastLink);
        throw UnsafePathError("Refusing to open '" + path + "': it leads outside '" + boundary + "'");
      }
      open.pop_back();
      shown = next;
      continue;
    }
    struct stat st;
    int here = open.back().fd();
    if (::fstatat(here, comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) throw FileSystemError::fromErrno(ELOOP, "Cannot open folder", path);
      std::string target(static_cast<size_t>(st.st_size) + 256, '\0');
      ssize_t n = ::readlinkat(here, comp.c_str(), target.data(), target.size());
      if (n < 0) throw FileSystemError::fromErrno(errno, "Cannot read link", next);
      target.resize(static_cast<size_t>(n));
      std::vector<std::string> parts;
      if (!target.empty() && target[0] == '/') {
        // Absolute: only a place inside boundary, named by boundary's path.
        std::optional<std::vector<std::string>> inside = componentsBelow(boundary, target);
        if (!inside) throw outside(next);
        // The remaining components count from boundary, so only its handle is kept.
        open.resize(1);
        parts = std::move(*inside);
      } else {
        parts = splitComponents(target);
      }
      todo.insert(todo.end(), parts.rbegin(), parts.rend());
      // Remembered so that a later ".." that climbs out can be blamed on the link.
      lastLink = next;
      shown = next;  // keep naming the path as given
      continue;
    }
    made = false;
    FolderHandle sub = openSubfolderNoFollow(open.back(), comp, next, createMissing, &made);
    open.push_back(std::move(sub));
    shown = next;
  }
  if (created) *created = made;
  // A vector element is not moved implicitly on return. The other handles close with the vector.
  return std::move(open.back());
}

// Removes the folder name inside parent with its contents. A link is refused rather than unlinked,
// and anything else that is not a folder gives ENOTDIR.
void removeTreeAt(const FolderHandle& parent, const std::string& name,
                  const std::string& shownPath) {
  struct stat st;
  if (::fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    throw FileSystemError::fromErrno(errno, "Cannot remove", shownPath, "removeTree");
  if (S_ISLNK(st.st_mode))
    throw UnsafePathError("Refusing to remove the symbolic link '" + shownPath +
                          "' (a folder was expected)", "removeTree");
  if (!S_ISDIR(st.st_mode))
    throw FileSystemError::fromErrno(ENOTDIR, "Cannot remove folder", shownPath, "removeTree");
  int fd = ::openat(parent.fd(), name.c_str(), kDirFlags | O_NOFOLLOW);
  if (fd < 0) throw FileSystemError::fromErrno(errno, "Cannot remove", shownPath, "removeTree");
  {
    FolderHandle handle(fd);
    removeContents(fd, shownPath);
  }
  if (::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR) != 0)
    throw FileSystemError::fromErrno(errno, "Cannot remove", shownPath, "removeTree");
}

mode_t readableMode(mode_t mode) {
  mode_t bits = (mode & 07777) | S_IRUSR | S_IRGRP | S_IROTH;
  // A folder that can be read but not searched cannot be used.
  if (S_ISDIR(mode)) bits |= S_IXUSR | S_IXGRP | S_IXOTH;
  return bits;
}

void ensureReadableFd(int fd, const std::string& shownPath) {
  struct stat st;
  if (::fstat(fd, &st) != 0)
    throw FileSystemError::fromErrno(errno, "Cannot read the permissions of", shownPath, "ensureReadable");
  if (::fchmod(fd, readableMode(st.st_mode)) != 0)
    throw FileSystemError::fromErrno(errno, "Cannot change the permissions of", shownPath, "ensureReadable");
}

void copyFileAt(const std::string& source, const FolderHandle& parent, const std::string& name,
                const std::string& shownPath) {
  const char* origin = "copyFileToTarget";
  FolderHandle src(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!src) throw FileSystemError::fromErrno(errno, "Cannot open", source, origin);
  struct stat sst;
  if (::fstat(src.fd(), &sst) != 0) throw FileSystemError::fromErrno(errno, "Cannot read", source, origin);
  if (!S_ISREG(sst.st_mode))
    throw FileSystemError("Cannot copy '" + source + "': not a plain file", origin);

  struct stat tst;
  int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (::fstatat(parent.fd(), name.c_str(), &tst, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(tst.st_mode))
      throw UnsafePathError("Refusing to write through the symbolic link '" + shownPath + "'", origin);
    if (S_ISDIR(tst.st_mode)) throw FileSystemError::fromErrno(EISDIR, "Cannot write", shownPath, origin);
    if (!S_ISREG(tst.st_mode))
      throw UnsafePathError("Refusing to write '" + shownPath + "': not a plain file", origin);
  } else {
    // A new file is made here, open to its owner alone until it holds its
    // contents and final mode, whatever the umask: nobody else can hold a
    // handle into what gets installed.
    flags |= O_CREAT | O_EXCL;
  }
  FolderHandle dst(::openat(parent.fd(), name.c_str(), flags, 0600));
  if (!dst) {
    if (errno == ELOOP)
      throw UnsafePathError("Refusing to write through the symbolic link '" + shownPath + "'", origin);
    throw FileSystemError::fromErrno(errno, "Cannot write", shownPath, origin);
  }
  if (::fstat(dst.fd(), &tst) != 0) throw FileSystemError::fromErrno(errno, "Cannot write", shownPath, origin);
  if (!S_ISREG(tst.st_mode))
    throw UnsafePathError("Refusing to write '" + shownPath + "': not a plain file", origin);
  if (tst.st_nlink > 1)
    throw UnsafePathError("Refusing to overwrite '" + shownPath + "': it has other hard links", origin);
  if (::ftruncate(dst.fd(), 0) != 0) throw FileSystemError::fromErrno(errno, "Cannot write", shownPath, origin);
  char buf[65536];
  while (true) {
    ssize_t n = ::read(src.fd(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileSystemError::fromErrno(errno, "Cannot read", source, origin);
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(dst.fd(), buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        throw FileSystemError::fromErrno(errno, "Cannot write", shownPath, origin);
      }
      done += w;
    }
  }
  if (::fchmod(dst.fd(), sst.st_mode & 07777) != 0)
    throw FileSystemError::fromErrno(errno, "Cannot change the permissions of", shownPath, origin);
  ensureReadableFd(dst.fd(), shownPath);
  if (::close(dst.release()) != 0)
    throw FileSystemError::fromErrno(errno, "Cannot write", shownPath, origin);
}

}  // namespace installer
