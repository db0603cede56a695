// install.h - the write-permission probe and the install driver.
//
// doInstall builds the plan, probes every target of every chosen host before
// anything is copied, then copies the plan target by target. The probe
// (filesWithoutWritePermission) lists what cannot be written or replaced:
//   - existing target files without write access, existing folders of a
//     copied tree without write access, top target folders that cannot be
//     renamed away and back (the copy removes and rebuilds them);
//   - targets the copy would refuse: symbolic links, files with other hard
//     links, special files, a folder where a file goes or the reverse, and
//     target folders reached through a link that others could have planted.
// Before that it checks the folder-replacement rule over the whole plan, so
// a folder that may not be replaced stops the install before any copy
// (InvalidFolderDeletionError / MissingSettingError, raised to the caller).
//
// The installer runs as root and the shared folders can be changed by
// anyone, so the probe follows no link: each target folder is opened once
// within its boundary (openFolderWithin), everything below it is looked at
// with fstatat/openat and O_NOFOLLOW from the open folders, and only plain
// files so checked are opened (for appending, without blocking, nothing
// written). Links, special files and hard-linked files are listed with
// their reason, never opened. The copy then writes through the same open
// target folders, so nothing can be swapped in between the probe and it.
// Hooks (access test, rename) let tests stand in for the system.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "installer/copy.h"
#include "installer/dialogs.h"
#include "installer/discovery.h"
#include "installer/messages.h"
#include "installer/plan.h"

namespace installer {

using AccessTest = std::function<bool(const std::string&)>;
using RenameFunction = std::function<int(const std::string&, const std::string&)>;

struct InstallContext {
  std::string installerDataPath;
  HostLocations locations;
  CopyRules rules;
  UserDialogs* dialogs = nullptr;
  const Messages* messages = nullptr;
  std::ostream* out = nullptr;  // console; null = standard output
  AccessTest access;            // null = pathHasWriteAccess
  RenameFunction rename;        // null = renameat(2) in the trusted parent; 0 or -1
};

// Whether the existing file or folder can be written, looked at without
// following a link (a link, a special or a hard-linked file: false). A folder
// is given the access test through its open descriptor; a plain file is
// opened for appending and closed (nothing written).
bool pathHasWriteAccess(const std::string& path);

// dir/<basename>_temp_<count>
std::string tempFilePath(const std::string& dir, const std::string& basename, int count);
// First of the names 1..9 beside path that is free (a dangling link counts as
// taken). Throws InstallerError "Too many temporary directories".
std::string uniqueTemporaryName(const std::string& path);

// The problem list, in probe order (a path may occur twice).
std::vector<std::string> filesWithoutWritePermission(const InstallPlan& plan,
                                                     const InstallContext& context);

// The folder-replacement rule over the whole plan, in copy order.
void checkFolderReplacements(const InstallPlan& plan, const CopyRules& rules);

// true when everything was copied; false after a dialog. Plan errors, the
// replacement rule and "Too many temporary directories" pass to the caller.
bool doInstall(const InstallContext& context, const std::vector<std::string>& mayaDirectories);

// "[ more files not displayed ]" after the first 5 entries, joined by "\n\n".
std::string problemListText(const std::vector<std::string>& problems);

}  // namespace installer
