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

class Probe {
 public:
  explicit Probe(const InstallContext& c) : c_(c), out_(c.out ? *c.out : std::cout) {}

  std::vector<std::string> run(const InstallPlan& plan) {
    for (const HostInstallData& host : plan.hosts) {
      for (const TargetFiles& target : host.targets) {
        checkTargetRoot(target.targetFolder);
        for (const std::string& item : target.items) {
          if (isFolder(item))
            recursivelyCheckDirectoryWriteAccess(target.targetFolder, item);
          else
            checkFileWriteAccess(target.targetFolder, item, /*topLevel=*/true);
        }
      }
    }
    return std::move(result_);
  }

 private:
  bool hasAccess(const std::string& path) const {
    return c_.access ? c_.access(path) : pathHasWriteAccess(path);
  }
  // Siblings renamed inside their folder, opened as the copy opens it.
  int renamePath(const std::string& from, const std::string& to) const {
    if (c_.rename) return c_.rename(from, to);
    try {
      FolderHandle folder = openTrustedFolder(parentFolder(from));
      return ::renameat(folder.fd(), lastComponent(from).c_str(), folder.fd(),
                        lastComponent(to).c_str());
    } catch (const FileSystemError&) {
      return -1;
    }
  }
  void problem(const std::string& line, const std::string& entry) {
    out_ << line << "\n";
    result_.push_back(entry);
  }

  // A target folder reached through a link that others could have planted.
  void checkTargetRoot(const std::string& root) {
    try {
      openTrustedFolder(root);
    } catch (const UnsafePathError& e) {
      problem("Cannot install to " + root + " ; " + e.message(), root + " (" + e.message() + ")");
    } catch (const FileSystemError&) {
      // Missing or unreadable: the copy reports it.
    }
  }

  void checkFileWriteAccess(const std::string& targetRoot, const std::string& file,
                            bool topLevel) {
    std::string targetFile = joinPath(targetRoot, lastComponent(file));
    struct stat st;
    if (topLevel && ::lstat(targetFile.c_str(), &st) == 0) {
      const char* why = nullptr;
      if (S_ISLNK(st.st_mode)) why = "it is a symbolic link, which the installer does not write through";
      else if (S_ISDIR(st.st_mode)) why = "it is a folder where a file is to be installed";
      else if (!S_ISREG(st.st_mode)) why = "it is not a plain file";
      else if (st.st_nlink > 1) why = "it has other hard links, which the installer does not write through";
      if (why) {
        problem("Cannot install over " + targetFile + " ; " + why,
                targetFile + " (" + why + ")");
        return;
      }
    }
    if (pathExists(targetFile) && !hasAccess(targetFile))
      problem("Cannot install over " + targetFile + " ; do not have write access for that file",
              targetFile);
  }

  void recursivelyCheckDirectoryWriteAccess(const std::string& targetRoot,
                                            const std::string& directory) {
    std::string targetDirectory = joinPath(targetRoot, lastComponent(directory));
    struct stat st;
    bool present = ::lstat(targetDirectory.c_str(), &st) == 0;
    if (present && S_ISLNK(st.st_mode)) {
      const char* why = "it is a symbolic link, which the installer does not replace";
      problem("Cannot modify " + targetDirectory + " ; " + why, targetDirectory + " (" + why + ")");
      return;
    }
    for (const WalkEntry& entry : allInstallationFilesForTargetRoot(directory, targetRoot)) {
      if (pathExists(entry.targetFolder) && !hasAccess(entry.targetFolder))
        problem("Cannot install to " + entry.targetFolder +
                    " ; do not have write access to that directory",
                entry.targetFolder);
      for (const std::string& name : entry.files)
        checkFileWriteAccess(entry.targetFolder, name, /*topLevel=*/false);
    }
    if (!present) return;
    if (!S_ISDIR(st.st_mode)) {
      const char* why = "it is not a folder, and a folder is to be installed in its place";
      problem("Cannot modify " + targetDirectory + " ; " + why, targetDirectory + " (" + why + ")");
      return;
    }
    checkFolderCanBeModified(targetDirectory);
  }

  void checkFolderCanBeModified(const std::string& path) {
    std::string temp = uniqueTemporaryName(path);
    if (renamePath(path, temp) != 0) {
      problem("Cannot modify " + path, path);
      return;
    }
    if (renamePath(temp, path) == 0) return;
    if (renamePath(temp, path) == 0) return;  // one more try
    problem("Cannot modify " + path + " ; it could not be renamed back and is now " + temp,
            path + " (left renamed to " + temp + ")");
  }

  const InstallContext& c_;
  std::ostream& out_;
  std::vector<std::string> result_;
};

}  // namespace

bool pathHasWriteAccess(const std::string& path) {
  if (::access(path.c_str(), W_OK) != 0) return false;
  if (isFolder(path)) return true;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

std::string tempFilePath(const std::string& dir, const std::string& basename, int count) {
  return joinPath(dir, basename + "_temp_" + std::to_string(count));
}

std::string uniqueTemporaryName(const std::string& path) {
  std::string dir = parentFolder(path);
  std::string base = lastComponent(path);
  int count = 1;
  while (pathLexists(tempFilePath(dir, base, count))) {
    if (++count > 9) throw InstallerError("Too many temporary directories", "uniqueTemporaryName");
  }
  return tempFilePath(dir, base, count);
}

void checkFolderReplacements(const InstallPlan& plan, const CopyRules& rules) {
  std::set<std::string> made;  // top folders the copy itself will have made
  for (const HostInstallData& host : plan.hosts) {
    for (const TargetFiles& target : host.targets) {
      for (const std::string& item : target.items) {
        if (!isFolder(item)) continue;
        std::string name = lastComponent(item);
        std::string path = joinPath(target.targetFolder, name);
        if ((pathLexists(path) || made.count(path)) && !rules.deletable(name))
          throw InvalidFolderDeletionError("Not allowed to delete folder: " + path,
                                           "checkFolderReplacements");
        made.insert(path);
      }
    }
  }
}

std::vector<std::string> filesWithoutWritePermission(const InstallPlan& plan,
                                                     const InstallContext& context) {
  checkFolderReplacements(plan, context.rules);
  return Probe(context).run(plan);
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
  std::vector<std::string> problemFiles = filesWithoutWritePermission(*plan, context);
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
    for (const HostInstallData& host : plan->hosts)
      for (const TargetFiles& target : host.targets)
        installFiles(target.items, target.targetFolder, context.rules);
  } catch (const FileSystemError& e) {
    std::ostream& out = context.out ? *context.out : std::cout;
    out << failureTrace(std::current_exception(), "doInstall") << "\n" << std::flush;
    if (context.messages) show(context.messages->installerInstallationFailed, e.message());
    return false;
  }
  return true;
}

}  // namespace installer
