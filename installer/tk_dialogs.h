// tk_dialogs.h - UserDialogs over Tk's own dialogs, and window raising.
//
// Commands are built as Tcl list objects and run with Tcl_EvalObjv, never by
// pasting text, so titles, messages and paths cannot run as script. A Tcl
// error becomes an InstallerError with the interpreter's result.
#pragma once

#include <string>

#include "installer/dialogs.h"

struct Tcl_Interp;

namespace installer {

class TkDialogs : public UserDialogs {
 public:
  // interp must have Tk loaded; parent is the warning box's parent window.
  explicit TkDialogs(Tcl_Interp* interp, std::string parent = ".")
      : interp_(interp), parent_(std::move(parent)) {}
  // tk_messageBox -icon warning -type ok -parent <parent> -title T -message M
  void showWarning(const std::string& title, const std::string& text) override;
  // tk_chooseDirectory, with no options.
  std::string chooseFolder() override;

 private:
  Tcl_Interp* interp_;
  std::string parent_;
};

// Raises the window (Tk path name) above the program's other windows; an
// empty name does nothing.
void raiseApplication(Tcl_Interp* interp, const std::string& window = {});

}  // namespace installer
