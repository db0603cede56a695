// windows.h - the installer's three windows: licence, chooser and success.
//
// Each window's content is built into a top-level window that the start-up
// sequence created (build() may fail part-way; what was built stays). The
// way through: licence (Next, enabled while the box is ticked) -> chooser
// (Install, on success) -> success (Quit). Quit and closing any window
// destroy the root window, which ends the event loop.
//
// The chooser polls its list's selection every 100 ms to enable Install; the
// poll timer is bound to the chooser's frame and stops when it is destroyed.
// Install reads the selection at the moment it is pressed.
//
// Widget path names are public so tests can drive and read the windows.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "installer/dialogs.h"
#include "installer/messages.h"
#include "installer/tk_session.h"

namespace installer {

// What the windows read and whom they tell. Everything must outlive them.
struct WindowContext {
  TkSession* tk = nullptr;
  UserDialogs* dialogs = nullptr;
  const Messages* messages = nullptr;
  std::ostream* out = nullptr;  // console
  std::string softwareName;
  std::optional<std::string> installerReadMeMessage;
  std::string installerDataPath;
  // Top-level windows (Tk path names).
  std::string eulaTop, mayaTop, successTop;
  // The host search (sorted, no duplicates) and the installation itself.
  std::function<std::vector<std::string>()> findInstallations;
  std::function<bool(const std::vector<std::string>&)> doInstall;
  // Command that ends the program (quitApplication).
  std::string quitCommand;

  ErrorReporter reporter() const { return ErrorReporter{dialogs, messages, out}; }
};

// The licence text: "License agreement not found" when license.txt cannot be
// read (with a console warning). Line ends become LF. Bytes that are not
// valid UTF-8 are shown as U+FFFD; badUtf8Offset is the first such byte.
struct LicenseText {
  std::string text;
  std::optional<size_t> badUtf8Offset;
};
LicenseText getLicense(const std::string& installerDataPath, std::ostream& out);

// The warning shown when the licence file is not valid UTF-8 text.
std::string licenseNotUtf8Text(size_t offset, const Messages& messages);

// Destroys the root window (all windows) when it still exists.
void quitApplication(TkSession& tk);

class EulaWindow {
 public:
  EulaWindow(WindowContext& context, std::string top);
  void build();
  void acceptButtonPressed();
  void nextWindow();

  std::string paddingFrame, label1, listFrame, scrollbarY, eulaTextField, buttonFrame,
      acceptButton, eulaNextButton;
  std::string checkBoxState;  // Tcl variable of the check box

 private:
  WindowContext& ctx_;
  std::string top_;
};

// The chooser's frame with the list and its buttons.
class Dialog {
 public:
  Dialog(WindowContext& context, std::string master);
  void build();
  void addMayaInstallationToList(const std::string& directory);
  void populateMayaList();
  void addOtherMayaInstall();
  void poll();
  void mayaListSelectionChanged(const std::vector<int>& now);
  void install();
  // The list's selection now, ascending row numbers.
  std::vector<int> currentSelection();

  std::string frame, label1, label2, listFrame, scrollbarY, scrollbarX, mayaList, buttonFrame,
      installButton, otherButton;
  std::vector<std::string> mayaListPaths;
  std::optional<std::vector<int>> mayaListCurrent;

 private:
  WindowContext& ctx_;
};

class MayaWindow {
 public:
  MayaWindow(WindowContext& context, std::string top);
  void build();

  std::string paddingFrame;
  Dialog dialog;

 private:
  WindowContext& ctx_;
  std::string top_;
};

class SuccessWindow {
 public:
  SuccessWindow(WindowContext& context, std::string top);
  void build();

  std::string paddingFrame, titleLabel, readMeLabel, quitButton;

 private:
  WindowContext& ctx_;
  std::string top_;
};

}  // namespace installer
