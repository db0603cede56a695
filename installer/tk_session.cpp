#include "installer/tk_session.h"

#include <tcl.h>
#include <tk.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <mutex>

extern char** environ;

namespace installer {

// ---- Word ----

Word::Word(Tcl_Obj* obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }
// Delegates to the private constructor, which takes the first reference to the new object. The
// explicit length spares Tcl from looking for a terminator.
Word::Word(const std::string& text)
    : Word(Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))) {}
Word::Word(const char* text) : Word(Tcl_NewStringObj(text, -1)) {}
Word::Word(int number) : Word(Tcl_NewIntObj(number)) {}
Word::Word(const Word& other) : obj_(other.obj_) { Tcl_IncrRefCount(obj_); }
Word& Word::operator=(const Word& other) {
  // The new reference is taken before the old one is dropped. In a self-assignment with a count of
  // 1 this goes 1, 2, 1; the other way round it would reach 0 and free the object still in use.
  Tcl_IncrRefCount(other.obj_);
  Tcl_DecrRefCount(obj_);
  obj_ = other.obj_;
  return *this;
}
Word::~Word() { Tcl_DecrRefCount(obj_); }

Word Word::list(std::initializer_list<Word> items) {
  Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
  // The list takes its own reference to each element, so the Words passed in may go away
  // afterwards.
  for (const Word& w : items) Tcl_ListObjAppendElement(nullptr, l, w.obj());
  return Word(l);
}

Word Word::list(const std::vector<std::string>& items) {
  Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
  for (const std::string& s : items)
    Tcl_ListObjAppendElement(nullptr, l, Tcl_NewStringObj(s.data(), static_cast<int>(s.size())));
  return Word(l);
}

// ---- commands ----

namespace {

// One is allocated per command and owned by Tcl, which hands it to commandDeleted when the command
// or the interpreter is deleted.
struct CommandData {
  TkSession::Handler fn;
};

int commandTrampoline(ClientData clientData, Tcl_Interp* interp, int objc,
                      Tcl_Obj* const objv[]) {
  auto* data = static_cast<CommandData*>(clientData);
  try {
    std::vector<std::string> args;
    // objv[0] is the command's own name, so a call without arguments gives the handler an empty
    // vector.
    for (int i = 1; i < objc; ++i) args.emplace_back(Tcl_GetString(objv[i]));
    std::string result = data->fn(args);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(result.data(), static_cast<int>(result.size())));
    return TCL_OK;
  } catch (const std::exception& e) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
  } catch (...) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown C++ exception", -1));
  }
  return TCL_ERROR;
}

void commandDeleted(ClientData clientData) { delete static_cast<CommandData*>(clientData); }

// Background errors (failing handlers run by the event loop) go to
// standard error; the loop goes on.
int backgroundError(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  // Tcl calls this handler with the error message and a dictionary of return options; the stack
  // trace under -errorinfo is preferred when there is one.
  const char* message = objc > 1 ? Tcl_GetString(objv[1]) : "";
  const char* info = "";
  if (objc > 2) {
    Tcl_Obj* key = Tcl_NewStringObj("-errorinfo", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj* value = nullptr;
    if (Tcl_DictObjGet(nullptr, objv[2], key, &value) == TCL_OK && value)
      info = Tcl_GetString(value);
    // Only the key is released. The value belongs to the dictionary in objv[2], which keeps info
    // valid until it is printed.
    Tcl_DecrRefCount(key);
  }
  try {
    std::cerr << "Exception in Tk callback\n" << (*info ? info : message) << "\n" << std::flush;
  } catch (...) {
    // Nowhere left to tell; never unwind into Tcl.
  }
  Tcl_ResetResult(interp);
  return TCL_OK;
}

// Whether an environment variable names folders Tcl or Tk take scripts,
// packages or modules from: TCL_LIBRARY (init.tcl), TK_LIBRARY (tk.tcl),
// TCLLIBPATH (auto_path) and the module paths TCL<major>.<minor>_TM_PATH and
// TCL<major>_<minor>_TM_PATH (any "TCL..._TM_PATH", whatever Tcl version).
bool namesScriptFolders(const std::string& name) {
  if (name == "TCL_LIBRARY" || name == "TK_LIBRARY" || name == "TCLLIBPATH") return true;
  const std::string suffix = "_TM_PATH";
  return name.size() > 3 + suffix.size() && name.compare(0, 3, "TCL") == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void removeScriptFolderVariables() {
  std::vector<std::string> names;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (namesScriptFolders(name)) names.push_back(name);
  }
  for (const std::string& name : names) ::unsetenv(name.c_str());
}

// Database names and classes of Tk's command-valued widget options (classic
// and themed widgets); the default of every one is empty.
constexpr const char* kCommandOptions[] = {
    "command",        "Command",        "invalidCommand", "InvalidCommand", "postCommand",
    "PostCommand",    "tearOffCommand", "TearOffCommand", "validateCommand", "ValidateCommand",
    "xScrollCommand", "yScrollCommand", "ScrollCommand"};

// Database names and class of Tk's variable-valued widget options (a
// variable a widget shows and sets); the default of most is empty.
constexpr const char* kVariableOptions[] = {"variable", "textVariable", "listVariable", "Variable"};

// Each widget class's own defaults of -takefocus and of every option of the
// database class Variable into the option database at priority top, read
// from a widget made and destroyed at once. A themed check button's default
// variable is its own path name, which no entry can give: its command
// passes that explicitly, before the caller's options.
constexpr const char* kClassDefaults = R"(
  foreach cmd {button canvas checkbutton entry frame label labelframe listbox menu menubutton message
               panedwindow radiobutton scale scrollbar spinbox text toplevel ttk::button
               ttk::checkbutton ttk::combobox ttk::entry ttk::frame ttk::label ttk::labelframe
               ttk::menubutton ttk::notebook ttk::panedwindow ttk::progressbar ttk::radiobutton
               ttk::scale ttk::scrollbar ttk::separator ttk::sizegrip ttk::spinbox ttk::treeview} {
    set w .quarlinDefaults
    $cmd $w
    foreach option [$w configure] {
      if {[llength $option] != 5} continue
      lassign $option switch name class default
      if {$switch eq "-takefocus" || $class eq "Variable"} {
        option add *[winfo class $w].$name $default $top
      }
    }
    destroy $w
  }
  unset -nocomplain ::quarlinDefaults
  rename ::ttk::checkbutton ::quarlin::ttkCheckbutton
  proc ::ttk::checkbutton {path args} {
    tailcall ::quarlin::ttkCheckbutton $path -variable $path {*}$args
  })";

// Tk's highest option priority; the display's and ~/.Xdefaults' entries
// come in at userDefault (60).
constexpr int kTopOptionPriority = 100;

}  // namespace

const char* tclScriptFolder() { return QUARLIN_TCL_SCRIPT_DIR; }
const char* tkScriptFolder() { return QUARLIN_TK_SCRIPT_DIR; }
const char* tclModuleFolder() { return QUARLIN_TCL_MODULE_DIR; }

// ---- timers ----

struct TkSession::Timer {
  // The record is client data for both the Tcl timer and the window's event handler. Whichever
  // comes first drops it and unregisters the other.
  TkSession* session;
  Tcl_TimerToken token;
  Tk_Window window;
  std::function<void()> fn;
};

TkSession::TkSession(const std::string& executablePath) {
  // The process runs as root: Tcl and Tk must not run start-up scripts,
  // packages or modules from folders its caller names. The variables that
  // would name them go before Tcl reads them.
  removeScriptFolderVariables();
  static std::once_flag found;
  std::call_once(found, [&executablePath] {
    Tcl_FindExecutable(executablePath.empty() ? nullptr : executablePath.c_str());
  });
  interp_ = Tcl_CreateInterp();
  auto cannotStart = [this] {
    throw TclError("Cannot start Tk: " + std::string(Tcl_GetStringResult(interp_)));
  };
  try {
    if (!Tcl_SetVar2(interp_, "tcl_library", nullptr, tclScriptFolder(), TCL_GLOBAL_ONLY) ||
        !Tcl_SetVar2(interp_, "tk_library", nullptr, tkScriptFolder(), TCL_GLOBAL_ONLY) ||
        Tcl_Init(interp_) != TCL_OK)
      cannotStart();
    // Packages, auto-loaded commands and modules (msgcat, which Tk's
    // start-up requires) come from the build's folders alone. Tcl's
    // defaults add folders beside the executable (below the current folder
    // when Tcl has no executable path), and the first auto-load reads the
    // index of every auto_path folder, so the fixed auto_path comes before
    // anything runs (the module path's own commands are auto-loaded). Tk
    // adds its own script folder to auto_path.
    eval({"set", "::auto_path", Word::list({tclScriptFolder()})});
    std::vector<Word> remove{"::tcl::tm::path", "remove"};
    for (const std::string& folder : evalList({"::tcl::tm::path", "list"}))
      remove.emplace_back(folder);
    if (remove.size() > 2) eval(remove);
    eval({"::tcl::tm::path", "add", tclModuleFolder()});
    if (Tk_Init(interp_) != TCL_OK) cannotStart();
    // No other program on the display may run commands here with Tk's
    // send: deleting the command also takes the application's name out of
    // the display's registry. No event has been handled since Tk started.
    Tcl_DeleteCommand(interp_, "send");
    // No command-valued widget option from the option database, which Tk
    // filled at its start from the display's RESOURCE_MANAGER property or
    // ~/.Xdefaults (at userDefault): each gets its empty default at a
    // priority no loaded entry reaches. Only "option clear" would reload the
    // database, and neither the installer nor Tk's scripts run it.
    for (const char* name : kCommandOptions)
      eval({"option", "add", std::string("*") + name, "", kTopOptionPriority});
    // A -takefocus value other than 0, 1 or empty is run as a script when
    // the keyboard moves the focus; a variable-valued option names what a
    // widget shows and writes (auto_path as a list's rows, an auto_index
    // entry as an entry's text). Their defaults differ by class, so every
    // class Tk's widget commands make gets its own back at that priority,
    // entered after an empty one for any other class (later entries win).
    for (const char* name : kVariableOptions)
      eval({"option", "add", std::string("*") + name, "", kTopOptionPriority});
    eval({"option", "add", "*takeFocus", "", kTopOptionPriority});
    eval({"option", "add", "*TakeFocus", "", kTopOptionPriority});
    eval({"namespace", "eval", "::quarlin", ""});
    eval({"apply", Word::list({"top", kClassDefaults}), kTopOptionPriority});
    // The main window, configured at Tk's start, takes its default back.
    eval({".", "configure", "-takefocus", evalList({".", "configure", "-takefocus"}).at(3)});
  } catch (...) {
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw;
  }
  Tcl_CreateObjCommand(interp_, "::quarlin_bgerror", backgroundError, nullptr, nullptr);
  eval({"interp", "bgerror", "", "::quarlin_bgerror"});
}

// Timers are dropped twice: before the windows go, and again in case a handler run by the
// destruction started new ones.
TkSession::~TkSession() {
  while (!timers_.empty()) dropTimer(timers_.back(), true);
  if (!interp_) return;
  if (alive()) {
    // Uses the C API directly because eval throws on an error, and a destructor must not.
    Tcl_Obj* words[2] = {Tcl_NewStringObj("destroy", -1), Tcl_NewStringObj(".", -1)};
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(interp_, 2, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
  }
  while (!timers_.empty()) dropTimer(timers_.back(), true);
  Tcl_DeleteInterp(interp_);
}

std::string TkSession::eval(const std::vector<Word>& words) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const Word& w : words) objs.push_back(w.obj());
  // The words keep their own references; Tcl_EvalObjv adds its own.
  int code = Tcl_EvalObjv(interp_, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  std::string result = Tcl_GetStringResult(interp_);
  if (code != TCL_OK) throw TclError(result);
  return result;
}

std::vector<std::string> TkSession::evalList(const std::vector<Word>& words) {
  eval(words);
  // Reads the result as an object, so elements with spaces stay whole: "{a b} c" gives "a b" and
  // "c". The extra reference keeps items valid until the elements are copied.
  Tcl_Obj* result = Tcl_GetObjResult(interp_);
  Tcl_IncrRefCount(result);
  int n = 0;
  Tcl_Obj** items = nullptr;
  std::vector<std::string> out;
  if (Tcl_ListObjGetElements(interp_, result, &n, &items) != TCL_OK) {
    std::string why = Tcl_GetStringResult(interp_);
    Tcl_DecrRefCount(result);
    throw TclError(why);
  }
  for (int i = 0; i < n; ++i) out.emplace_back(Tcl_GetString(items[i]));
  Tcl_DecrRefCount(result);
  return out;
}

// The name comes from a counter shared with newVariableName. The session does not delete single
// commands, so whatever fn points to must stay valid until the interpreter is gone.
std::string TkSession::createCommand(Handler fn) {
  std::string name = "::quarlin::cmd" + std::to_string(++nextName_);
  Tcl_CreateObjCommand(interp_, name.c_str(), commandTrampoline, new CommandData{std::move(fn)},
                       commandDeleted);
  return name;
}

std::string TkSession::createCommand(std::function<void()> fn) {
  return createCommand(Handler([fn = std::move(fn)](const std::vector<std::string>&) {
    fn();
    return std::string();
  }));
}

void TkSession::after(int ms, const std::string& window, std::function<void()> fn) {
  Tk_Window tkwin = Tk_NameToWindow(interp_, window.c_str(), Tk_MainWindow(interp_));
  // An unknown window throws before anything is registered, so there is nothing to undo.
  if (!tkwin) throw TclError(Tcl_GetStringResult(interp_));
  auto* timer = new Timer{this, nullptr, tkwin, std::move(fn)};
  timers_.push_back(timer);
  Tk_CreateEventHandler(tkwin, StructureNotifyMask, timerWindowEvent, timer);
  timer->token = Tcl_CreateTimerHandler(ms, fireTimer, timer);
}

size_t TkSession::pendingTimers() const { return timers_.size(); }

// cancel is false only from fireTimer, where Tcl has already used up the token. The event handler
// must be removed before the delete, or a later DestroyNotify would reach freed memory.
void TkSession::dropTimer(Timer* timer, bool cancel) {
  if (cancel) Tcl_DeleteTimerHandler(timer->token);
  Tk_DeleteEventHandler(timer->window, StructureNotifyMask, timerWindowEvent, timer);
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
  delete timer;
}

void TkSession::fireTimer(void* clientData) {
  auto* timer = static_cast<Timer*>(clientData);
  TkSession* session = timer->session;
  // The callback is moved out and the record dropped before the call, because fn may destroy the
  // window or, like Dialog::poll, start the next timer.
  std::function<void()> fn = std::move(timer->fn);
  session->dropTimer(timer, false);
  try {
    fn();
  } catch (const std::exception& e) {
    Tcl_SetObjResult(session->interp_, Tcl_NewStringObj(e.what(), -1));
    Tcl_BackgroundException(session->interp_, TCL_ERROR);
  } catch (...) {
    Tcl_SetObjResult(session->interp_, Tcl_NewStringObj("unknown C++ exception", -1));
    Tcl_BackgroundException(session->interp_, TCL_ERROR);
  }
}

void TkSession::timerWindowEvent(void* clientData, XEvent* event) {
  // StructureNotifyMask also delivers moves, resizes and mapping; only destruction cancels the
  // timer.
  if (event->type != DestroyNotify) return;
  auto* timer = static_cast<Timer*>(clientData);
  timer->session->dropTimer(timer, true);
}

// ---- variables and windows ----

std::string TkSession::newVariableName(const std::string& stem) {
  return "::quarlin::" + stem + std::to_string(++nextName_);
}

std::string TkSession::getVar(const std::string& name) {
  const char* v = Tcl_GetVar(interp_, name.c_str(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (!v) throw TclError(Tcl_GetStringResult(interp_));
  return v;
}

void TkSession::setVar(const std::string& name, const std::string& value) {
  if (!Tcl_SetVar(interp_, name.c_str(), value.c_str(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
    throw TclError(Tcl_GetStringResult(interp_));
}

bool TkSession::windowExists(const std::string& path) {
  // Once the main window is gone, winfo fails with an error, so a dead session answers false
  // without asking Tk.
  if (!alive()) return false;
  return eval({"winfo", "exists", path}) == "1";
}

bool TkSession::alive() const { return interp_ && Tk_MainWindow(interp_) != nullptr; }

bool TkSession::doOneEvent(bool wait) {
  return Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : (TCL_ALL_EVENTS | TCL_DONT_WAIT)) != 0;
}

// Tk_MainLoop returns when the process has no main window left, which is how destroying "." ends
// the program.
void TkSession::mainLoop() { Tk_MainLoop(); }

}  // namespace installer
