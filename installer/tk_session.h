// tk_session.h - the installer's glue to Tcl/Tk's C API.
//
// A TkSession owns one Tcl interpreter with Tk loaded and its main window
// ("."). Every command is built as a list of words and run with
// Tcl_EvalObjv, never by pasting text, so paths, titles and licence text are
// data and cannot run as script.
//
// Commands made from C++ callables carry the callable as client data and
// free it in their delete proc. A C++ exception never crosses Tcl's C
// frames: the trampoline catches it and turns it into TCL_ERROR with the
// exception's text. Errors of handlers run by the event loop go to standard
// error (the session's background-error handler), and the loop goes on.
//
// Timers are bound to a window: when that window is destroyed before the
// timer fires, the timer is cancelled. Destroying the session cancels every
// pending timer, destroys "." and deletes the interpreter.
//
// The session runs as root, so nothing from whoever started the process or
// from the display may run in it:
//   - Tcl and Tk run their start-up scripts only from the build's own script
//     folders (tclScriptFolder, tkScriptFolder), and packages and modules
//     load only from those and Tcl's module folder (tclModuleFolder):
//     creating a session removes TCL_LIBRARY, TK_LIBRARY, TCLLIBPATH and
//     every TCL..._TM_PATH from the process's environment and sets the module
//     path and auto_path itself, auto_path before anything can auto-load;
//   - the interpreter answers no Tk send: its "send" command, and with it
//     its name in the display's registry, is gone before any event is
//     handled;
//   - no command-valued, variable-valued or -takefocus widget option comes
//     from the option database (the display's RESOURCE_MANAGER property,
//     ~/.Xdefaults): every such option of Tk's widgets is held at its own
//     class's default at the top priority (a check button's default
//     variable stays its own name).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "installer/errors.h"

struct Tcl_Interp;
struct Tcl_Obj;
union _XEvent;

namespace installer {

// A Tcl command failed; what() is the interpreter's result.
class TclError : public InstallerError {
 public:
  explicit TclError(std::string message) : InstallerError("TclError", std::move(message), {}) {}
};

// One word of a command: text, a whole number, or a list of words.
class Word {
 public:
  Word(const std::string& text);  // NOLINT: words are written inline
  Word(const char* text);         // NOLINT
  Word(int number);               // NOLINT
  // A list of words as one word (e.g. "-yscrollcommand {.sb set}").
  static Word list(std::initializer_list<Word> items);
  static Word list(const std::vector<std::string>& items);
  Word(const Word& other);
  Word& operator=(const Word& other);
  ~Word();
  Tcl_Obj* obj() const { return obj_; }

 private:
  explicit Word(Tcl_Obj* obj);
  Tcl_Obj* obj_;
};

// The folders Tcl's init.tcl and Tk's tk.tcl are run from, fixed by the build.
const char* tclScriptFolder();
const char* tkScriptFolder();
// The folder Tcl's modules (msgcat) load from, fixed by the build.
const char* tclModuleFolder();

class TkSession {
 public:
  // Creates the interpreter and loads Tk (needs a display). Throws TclError.
  // The first session of a process gives Tcl executablePath, the running
  // program's absolute path (empty: none, as in test programs).
  explicit TkSession(const std::string& executablePath = {});
  ~TkSession();
  TkSession(const TkSession&) = delete;
  TkSession& operator=(const TkSession&) = delete;

  Tcl_Interp* interp() const { return interp_; }

  // Runs one command; returns its result. Throws TclError.
  std::string eval(const std::vector<Word>& words);
  // Runs one command whose result is a list; returns its elements.
  std::vector<std::string> evalList(const std::vector<Word>& words);

  // A new command running fn with the command's arguments (without its
  // name); its name is returned. fn's return text becomes the result.
  using Handler = std::function<std::string(const std::vector<std::string>& args)>;
  std::string createCommand(Handler fn);
  // Convenience: a command that takes no arguments and returns nothing.
  std::string createCommand(std::function<void()> fn);

  // Runs fn once after ms milliseconds, unless window is destroyed first.
  void after(int ms, const std::string& window, std::function<void()> fn);
  // Timers still pending.
  size_t pendingTimers() const;

  // A new global variable name (in the ::quarlin namespace).
  std::string newVariableName(const std::string& stem);
  std::string getVar(const std::string& name);
  void setVar(const std::string& name, const std::string& value);

  bool windowExists(const std::string& path);
  // Whether the main window "." still exists.
  bool alive() const;

  // Processes pending events; with wait, blocks until one arrives.
  bool doOneEvent(bool wait);
  // Tk's event loop, until "." is destroyed.
  void mainLoop();

 private:
  struct Timer;
  static void fireTimer(void* clientData);
  static void timerWindowEvent(void* clientData, ::_XEvent* event);
  void dropTimer(Timer* timer, bool cancel);

  Tcl_Interp* interp_ = nullptr;
  std::vector<Timer*> timers_;
  int nextName_ = 0;
};

}  // namespace installer
