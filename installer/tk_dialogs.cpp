/*
 * Shows Tk's stock dialogs and raises windows by running each request as one Tcl command, whose
 * words are passed as separate objects.
 */
#include "installer/tk_dialogs.h"

#include <tcl.h>

#include <vector>

namespace installer {
namespace {

// Runs the words as one command; returns the interpreter's result.
std::string evalWords(Tcl_Interp* interp, const std::vector<std::string>& words) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const std::string& w : words) {
    Tcl_Obj* o = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
    // Tcl_EvalObjv needs words that hold a reference, and new objects start with a count of zero.
    Tcl_IncrRefCount(o);
    objs.push_back(o);
  }
  int code = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objs) Tcl_DecrRefCount(o);
  std::string result = Tcl_GetStringResult(interp);
  if (code != TCL_OK) throw InstallerError(result, words.empty() ? "" : words[0]);
  return result;
}

}  // namespace

void TkDialogs::showWarning(const std::string& title, const std::string& text) {
  evalWords(interp_, {"tk_messageBox", "-icon", "warning", "-type", "ok", "-parent", parent_,
                      "-title", title, "-message", text});
}

// Tk returns an empty string when the user cancels, which Dialog::addOtherMayaInstall takes as no
// choice.
std::string TkDialogs::chooseFolder() { return evalWords(interp_, {"tk_chooseDirectory"}); }

void raiseApplication(Tcl_Interp* interp, const std::string& window) {
  if (window.empty()) return;
  evalWords(interp, {"raise", window});
}

}  // namespace installer
