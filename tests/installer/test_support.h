// Temporary trees and a recording stand-in for the installer's dialogs.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "installer/dialogs.h"

namespace installer_test {

// A folder under the system's temporary folder, removed (links not followed)
// when the test ends. Every path the tests touch lies below it.
class TempTree {
 public:
  TempTree() {
    // mkdtemp needs the six X characters at the end and writes the unique name over them, which is
    // why tmpl is a modifiable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "quarlin_installer_XXXXXX").string();
    // Without a folder of its own a test could touch paths elsewhere, so the whole test program
    // stops.
    if (!::mkdtemp(tmpl.data())) std::abort();
    root_ = tmpl;
    ::chmod(root_.c_str(), 0755);
  }
  ~TempTree() {
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Two copies would share one folder, and the first to be destroyed would delete it under the
  // other.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  std::string dir(const std::string& rel) const {
    // Creates missing parents and accepts a folder that already exists, so tests may call this
    // repeatedly with overlapping paths.
    std::filesystem::create_directories(path(rel));
    return path(rel);
  }
  std::string file(const std::string& rel, const std::string& content = "x",
                   mode_t mode = 0644) const {
    std::filesystem::path p = path(rel);
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the mode is changed; a read-only mode therefore does not block the write.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    ::chmod(p.c_str(), mode);
    return p.string();
  }
  std::string link(const std::string& rel, const std::string& target) const {
    std::filesystem::path p = path(rel);
    std::filesystem::create_directories(p.parent_path());
    // The target comes first here, the reverse of this method's own parameters. It is stored as
    // given, so it may be relative or point to nothing.
    std::filesystem::create_symlink(target, p);
    return p.string();
  }
  std::string read(const std::string& rel) const {
    // A file that cannot be opened reads as an empty text, so use exists to tell it from an empty
    // file.
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& rel) const {
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone still counts as existing.
    return ::lstat(path(rel).c_str(), &st) == 0;
  }
  mode_t mode(const std::string& rel) const {
    struct stat st;
    if (::lstat(path(rel).c_str(), &st) != 0) return 0;
    // Masks off the file type bits: a regular file's 0100644 becomes 0644. A missing path gives 0,
    // the same as a file without any permissions.
    return st.st_mode & 07777;
  }

 private:
  std::string root_;
};

// Answers at once instead of waiting for a user. Warnings are kept in call order as title and
// text, and chooseFolder returns whatever the test put in folderAnswer, which is empty until then.
struct RecordingDialogs : installer::UserDialogs {
  std::vector<std::pair<std::string, std::string>> warnings;
  std::string folderAnswer;
  void showWarning(const std::string& title, const std::string& text) override {
    warnings.emplace_back(title, text);
  }
  std::string chooseFolder() override { return folderAnswer; }
};

// A fake host folder <tree>/<rel> with Maya.app and its site-packages folder
// under Versions/Current (a link to the version folder, as shipped).
inline std::string makeHost(const TempTree& tree, const std::string& rel,
                            const std::string& python = "python2.7") {
  std::string versions = rel + "/Maya.app/Contents/Frameworks/Python.framework/Versions";
  tree.dir(versions + "/2.7/lib/" + python + "/site-packages");
  // A relative link is resolved from its own folder, so this leads to Versions/2.7. The python
  // argument changes only the folder below lib, never this version folder.
  tree.link(versions + "/Current", "2.7");
  return tree.path(rel);
}

inline std::string sitePackagesOf(const std::string& host, const std::string& python = "python2.7") {
  // Goes through Current and not 2.7, because tests compare the path as text and not the folder it
  // resolves to.
  return host + "/Maya.app/Contents/Frameworks/Python.framework/Versions/Current/lib/" + python +
         "/site-packages";
}

}  // namespace installer_test
