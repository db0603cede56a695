#include "installer/install.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/errors.h"
#include "installer/fsutil.h"

namespace installer {
namespace {

const char* const kFileLink = "it is a symbolic link, which the installer does not write through";
const char* const kFolderLink = "it is a symbolic link, which the installer does not follow";
const char* const kSpecial = "it is not a plain file";
const char* const kHardLinked = "it has other hard links, which the installer does not write through";

// Whether the open folder may be written: the access test asked of the
// folder itself, through its descriptor, so no name is looked up again.
bool folderWritable(int fd) { return ::faccessat(fd, ".", W_OK, 0) == 0; }

// Opens the folder name of dirFd without following a link, only when it is
// still the folder that was checked (st).
FolderHandle openCheckedFolder(int dirFd, const std::string& name, const struct stat& st) {
  FolderHandle folder(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat now;
  if (folder && (::fstat(folder.fd(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino))
    return FolderHandle();
  return folder;
}

// The plain file name of dirFd, checked without following (st), opened for
// appending and closed at once, nothing written. The open follows no link
// and does not block; a file that is no longer the one checked counts as
// not writable. The open is the whole test: access(2) would look the name up
// again and follow a link.
bool fileWritable(int dirFd, const std::string& name, const struct stat& st) {
  int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat now;
  bool same = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == st.st_dev &&
              now.st_ino == st.st_ino;
  return ::close(fd) == 0 && same;
}

// What the probe finds at one name of an open folder, looked at without
// following: nothing, an entry it refuses to touch (why), or an entry with
// its write test done (a folder also comes back open).
struct Entry {
  bool present = false;
  const char* why = nullptr;
  bool isFolder = false;
  bool writable = false;
  FolderHandle folder;
};

Entry inspect(int dirFd, const std::string& name, bool folderPlace,
              const std::function<bool()>& accessHook) {
  Entry e;
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return e;
  e.present = true;
  if (S_ISLNK(st.st_mode)) {
    e.why = folderPlace ? kFolderLink : kFileLink;
  } else if (S_ISDIR(st.st_mode)) {
    e.isFolder = true;
    e.folder = openCheckedFolder(dirFd, name, st);
    e.writable = accessHook ? accessHook() : e.folder && folderWritable(e.folder.fd());
  } else if (!S_ISREG(st.st_mode)) {
    e.why = kSpecial;
  } else if (st.st_nlink > 1) {
    e.why = kHardLinked;
  } else {
    e.writable = accessHook ? accessHook() : fileWritable(dirFd, name, st);
  }
  return e;
}

template <class Taken>
std::string firstFreeTemporaryName(const std::string& dir, const std::string& base, Taken taken) {
  int count = 1;
  while (taken(base + "_temp_" + std::to_string(count))) {
    if (++count > 9) throw InstallerError("Too many temporary directories", "uniqueTemporaryName");
  }
  return tempFilePath(dir, base, count);
}

// The plan's target folders, each opened once (within its boundary) for the
// probe and the copy alike: what the probe checked is what the copy writes.
class ResolvedTargets {
 public:
  struct Target {
    std::string path;
    FolderHandle folder;
    std::exception_ptr error;  // why it could not be opened
  };

  explicit ResolvedTargets(const InstallPlan& plan) {
    for (const HostInstallData& host : plan.hosts) {
      for (const TargetFiles& target : host.targets) {
        if (find(target.targetFolder)) continue;
        Target t;
        t.path = target.targetFolder;
        try {
          t.folder = openFolderWithin(target.boundary.empty() ? target.targetFolder : target.boundary,
                                      target.targetFolder);
        } catch (const FileSystemError&) {
          t.error = std::current_exception();
        }
        targets_.push_back(std::move(t));
      }
    }
  }

  const Target* find(const std::string& path) const {
    for (const Target& t : targets_)
      if (t.path == path) return &t;
    return nullptr;
  }

 private:
  std::vector<Target> targets_;
};

class Probe {
 public:
  Probe(const InstallContext& c, const ResolvedTargets& roots)
      : c_(c), roots_(roots), out_(c.out ? *c.out : std::cout) {}

  std::vector<std::string> run(const InstallPlan& plan) {
    for (const HostInstallData& host : plan.hosts) {
      for (const TargetFiles& target : host.targets) {
        const ResolvedTargets::Target* root = roots_.find(target.targetFolder);
        if (!root->folder) {
          targetRootProblem(*root);
          continue;  // nothing below it can be looked at
        }
        for (const std::string& item : target.items) {
          if (isFolder(item))
            recursivelyCheckDirectoryWriteAccess(root->folder.fd(), target.targetFolder, item);
          else
            checkFileWriteAccess(root->folder.fd(), target.targetFolder, lastComponent(item), true);
        }
      }
    }
    return std::move(result_);
  }

 private:
  std::function<bool()> accessHook(const std::string& path) const {
    if (!c_.access) return {};
    return [this, path] { return c_.access(path); };
  }
  void problem(const std::string& line, const std::string& entry) {
    out_ << line << "\n" << std::flush;
    result_.push_back(entry);
  }
  void problem(const std::string& lead, const std::string& path, const char* why) {
    problem(lead + " " + path + " ; " + why, path + " (" + why + ")");
  }

  // A target folder that could not be opened: reached through a link that
  // others could have planted or that leads outside its boundary, or not a
  // folder. A missing one is left to the copy, which reports it.
  void targetRootProblem(const ResolvedTargets::Target& root) {
    try {
      std::rethrow_exception(root.error);
    } catch (const UnsafePathError& e) {
      problem("Cannot install to", root.path, e.message().c_str());
    } catch (const FileSystemError& e) {
      if (e.errorNumber() == ENOENT) return;
      problem("Cannot install to", root.path,
              e.errorNumber() == ENOTDIR ? "it is not a folder" : e.message().c_str());
    }
  }

  // name in the open folder dirFd (named dirPath), where a file is to go.
  void checkFileWriteAccess(int dirFd, const std::string& dirPath, const std::string& name,
                            bool topLevel) {
    std::string targetFile = joinPath(dirPath, name);
    Entry e = inspect(dirFd, name, false, accessHook(targetFile));
    if (!e.present) return;  // not there yet: not probed
    if (e.why) return problem("Cannot install over", targetFile, e.why);
    // Inside a folder that is replaced as a whole, a folder in a file's
    // place goes with it; at the top the copy cannot write over it.
    if (e.isFolder && topLevel)
      return problem("Cannot install over", targetFile, "it is a folder where a file is to be installed");
    if (!e.writable)
      problem("Cannot install over " + targetFile + " ; do not have write access for that file",
              targetFile);
  }

  void recursivelyCheckDirectoryWriteAccess(int rootFd, const std::string& targetRoot,
                                            const std::string& directory) {
    std::string name = lastComponent(directory);
    std::string targetDirectory = joinPath(targetRoot, name);
    struct stat st;
    bool present = ::fstatat(rootFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && S_ISLNK(st.st_mode))
      return problem("Cannot modify", targetDirectory,
                     "it is a symbolic link, which the installer does not replace");

    // The target tree is walked beside the source tree, one open folder per
    // level: open[k] is the target folder at depth k + 1. Whatever is not a
    // folder that was opened without following ends the walk below it.
    std::vector<FolderHandle> open;
    for (const WalkEntry& entry : allInstallationFilesForTargetRoot(directory, targetRoot)) {
      size_t depth = entry.relative.size();
      while (open.size() >= depth) open.pop_back();
      if (open.size() + 1 != depth) continue;  // its parent is not there
      int parentFd = open.empty() ? rootFd : open.back().fd();
      Entry e = inspect(parentFd, entry.relative.back(), true, accessHook(entry.targetFolder));
      if (!e.present) continue;
      if (e.why) {
        problem("Cannot install to", entry.targetFolder, e.why);
        continue;
      }
      if (!e.writable)
        problem("Cannot install to " + entry.targetFolder +
                    " ; do not have write access to that directory",
                entry.targetFolder);
      if (!e.folder) continue;
      for (const std::string& file : entry.files)
        checkFileWriteAccess(e.folder.fd(), entry.targetFolder, file, false);
      open.push_back(std::move(e.folder));
    }
    if (!present) return;
    if (!S_ISDIR(st.st_mode))
      return problem("Cannot modify", targetDirectory,
                     "it is not a folder, and a folder is to be installed in its place");
    checkFolderCanBeModified(rootFd, targetRoot, name);
  }

  // The top target folder is renamed to a free temporary name beside it and
  // back, inside the open target folder.
  void checkFolderCanBeModified(int rootFd, const std::string& targetRoot, const std::string& name) {
    std::string path = joinPath(targetRoot, name);
    std::string temp = firstFreeTemporaryName(targetRoot, name, [rootFd](const std::string& n) {
      struct stat st;
      return ::fstatat(rootFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    });
    auto rename = [&](const std::string& from, const std::string& to) {
      if (c_.rename) return c_.rename(from, to);
      return ::renameat(rootFd, lastComponent(from).c_str(), rootFd, lastComponent(to).c_str());
    };
    if (rename(path, temp) != 0) {
      problem("Cannot modify " + path, path);
      return;
    }
    if (rename(temp, path) == 0) return;
    if (rename(temp, path) == 0) return;  // one more try
    problem("Cannot modify " + path + " ; it could not be renamed back and is now " + temp,
            path + " (left renamed to " + temp + ")");
  }

  const InstallContext& c_;
  const ResolvedTargets& roots_;
  std::ostream& out_;
  std::vector<std::string> result_;
};

void checkFolderReplacements(const InstallPlan& plan, const CopyRules& rules,
                             const ResolvedTargets& roots) {
  std::set<std::string> made;  // top folders the copy itself will have made
  for (const HostInstallData& host : plan.hosts) {
    for (const TargetFiles& target : host.targets) {
      const ResolvedTargets::Target* root = roots.find(target.targetFolder);
      for (const std::string& item : target.items) {
        if (!isFolder(item)) continue;
        std::string name = lastComponent(item);
        std::string path = joinPath(target.targetFolder, name);
        struct stat st;
        bool there = root->folder &&
                     ::fstatat(root->folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if ((there || made.count(path)) && !rules.deletable(name))
          throw InvalidFolderDeletionError("Not allowed to delete folder: " + path,
                                           "checkFolderReplacements");
        made.insert(path);
      }
    }
  }
}

}  // namespace

bool pathHasWriteAccess(const std::string& path) {
  std::string parent = parentFolder(path);
  try {
    FolderHandle folder = openTrustedFolder(parent.empty() ? "." : parent);
    return inspect(folder.fd(), lastComponent(path), false, {}).writable;
  } catch (const FileSystemError&) {
    return false;
  }
}

std::string tempFilePath(const std::string& dir, const std::string& basename, int count) {
  return joinPath(dir, basename + "_temp_" + std::to_string(count));
}

std::string uniqueTemporaryName(const std::string& path) {
  std::string dir = parentFolder(path);
  return firstFreeTemporaryName(dir, lastComponent(path), [&dir](const std::string& name) {
    return pathLexists(joinPath(dir, name));
  });
}

void checkFolderReplacements(const InstallPlan& plan, const CopyRules& rules) {
  checkFolderReplacements(plan, rules, ResolvedTargets(plan));
}

std::vector<std::string> filesWithoutWritePermission(const InstallPlan& plan,
                                                     const InstallContext& context) {
  ResolvedTargets roots(plan);
  checkFolderReplacements(plan, context.rules, roots);
  return Probe(context, roots).run(plan);
}

std::string problemListText(const std::vector<std::string>& problems) {
  std::vector<std::string> shown(problems.begin(),
                                 problems.begin() + std::min<size_t>(problems.size(), 5));
  if (problems.size() > 5) shown.push_back("[ more files not displayed ]");
  std::string text;
  for (size_t i = 0; i < shown.size(); ++i) text += (i ? "\n\n" : "") + shown[i];
  return text;
}

bool doInstall(const InstallContext& context, const std::vector<std::string>& mayaDirectories) {
  PlanContext planContext{context.installerDataPath, context.locations, context.dialogs,
                          context.messages};
  std::optional<InstallPlan> plan = getInstallationFilesAndTargets(planContext, mayaDirectories);
  if (!plan) return false;
  ResolvedTargets roots(*plan);
  checkFolderReplacements(*plan, context.rules, roots);
  std::vector<std::string> problemFiles = Probe(context, roots).run(*plan);
  auto show = [&context](const MessageTemplate& message, const std::string& value) {
    if (context.dialogs && context.messages)
      showErrorDialogBox(*context.dialogs, context.messages->installerErrorTitle,
                         message.fill({value}));
  };
  if (!problemFiles.empty()) {
    if (context.messages)
      show(context.messages->installerFileBadPermissions, problemListText(problemFiles));
    return false;
  }
  try {
    for (const HostInstallData& host : plan->hosts) {
      for (const TargetFiles& target : host.targets) {
        const ResolvedTargets::Target* root = roots.find(target.targetFolder);
        if (!root->folder) std::rethrow_exception(root->error);
        installFilesInto(target.items, root->folder, target.targetFolder, context.rules);
      }
    }
  } catch (const FileSystemError& e) {
    std::ostream& out = context.out ? *context.out : std::cout;
    out << failureTrace(std::current_exception(), "doInstall") << "\n" << std::flush;
    if (context.messages) show(context.messages->installerInstallationFailed, e.message());
    return false;
  }
  return true;
}

}  // namespace installer
