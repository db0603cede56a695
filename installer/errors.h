// errors.h - the installer's error kinds and failure traces.
//
// Every failure the installer raises is an InstallerError (or a subclass)
// carrying the kind's name, an optional message and the operation that
// raised it. Two families matter to callers:
//   FileSystemError  - the operating system refused an operation (the install
//                      driver catches these, and only around the copy);
//                      UnsafePathError is one: a symbolic or hard link that a
//                      root process must not write through.
//   everything else  - InvalidFolderDeletionError, UnsupportedMayaVersionError,
//                      SettingsError, plain InstallerError; these reach the
//                      displayErrors wrapper of the operation.
// failureTrace() turns any caught exception into the text shown on the
// console and in the unexpected-error box: lines saying where, then
// "Kind: message" (or "Kind" alone when there is no message).
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace installer {

class InstallerError : public std::runtime_error {
 public:
  explicit InstallerError(std::string message, std::string origin = {})
      : InstallerError("InstallerError", std::move(message), std::move(origin)) {}
  // Kind's name as shown on the trace's last line.
  const std::string& kind() const { return kind_; }
  // The message alone (may be empty).
  const std::string& message() const { return message_; }
  // Operation that raised the error (may be empty).
  const std::string& origin() const { return origin_; }

 protected:
  InstallerError(std::string kind, std::string message, std::string origin);

 private:
  std::string kind_, message_, origin_;
};

// An operating-system failure: open, read, write, list, create, remove,
// rename, change mode. The message names the path and the system's reason.
class FileSystemError : public InstallerError {
 public:
  explicit FileSystemError(std::string message, std::string origin = {})
      : InstallerError("FileSystemError", std::move(message), std::move(origin)) {}
  // "<what> '<path>': <strerror(err)>"
  static FileSystemError fromErrno(int err, const std::string& what, const std::string& path,
                                   std::string origin = {});
  // The system's error number, 0 when the failure has none.
  int errorNumber() const { return errorNumber_; }

 protected:
  FileSystemError(std::string kind, std::string message, std::string origin)
      : InstallerError(std::move(kind), std::move(message), std::move(origin)) {}

 private:
  int errorNumber_ = 0;
};

// A path the installer refuses to follow or write through (a symbolic link
// inside a target folder, a link in a folder others can change, a file with
// other hard links, a target that is not a plain file or folder).
class UnsafePathError : public FileSystemError {
 public:
  explicit UnsafePathError(std::string message, std::string origin = {})
      : FileSystemError("UnsafePathError", std::move(message), std::move(origin)) {}
};

// The copy step refuses to replace a folder whose name is not deletable.
class InvalidFolderDeletionError : public InstallerError {
 public:
  explicit InvalidFolderDeletionError(std::string message, std::string origin = {})
      : InstallerError("InvalidFolderDeletionError", std::move(message), std::move(origin)) {}
};

// A host version outside the table of known scripting-language versions.
class UnsupportedMayaVersionError : public InstallerError {
 public:
  explicit UnsupportedMayaVersionError(std::string origin = {})
      : InstallerError("UnsupportedMayaVersionError", {}, std::move(origin)) {}
};

// The settings file cannot be read or does not follow its syntax; the message
// names the file and, for a syntax problem, the line.
class SettingsError : public InstallerError {
 public:
  explicit SettingsError(std::string message, std::string origin = {})
      : InstallerError("SettingsError", std::move(message), std::move(origin)) {}
};

// A setting that an operation needs is not defined by the settings file.
class MissingSettingError : public InstallerError {
 public:
  explicit MissingSettingError(const std::string& name, std::string origin = {})
      : InstallerError("MissingSettingError",
                       "the settings file does not define " + name, std::move(origin)) {}
};

// Trace of a caught failure: "Failure in <where>", the raising operation when
// known, then the kind line. Works for any exception, ours or not.
std::string failureTrace(std::exception_ptr error, const std::string& where);

// The error's own text: its message, or the kind's name when it has none.
std::string errorText(std::exception_ptr error);

}  // namespace installer
