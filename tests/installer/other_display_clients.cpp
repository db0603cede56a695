/*
 * Acts as other programs on the same X display, so that tests can see how an application behaves
 * next to them. A second Tk interpreter with a hidden main window lists the registered
 * applications and sends them scripts, with or without waiting for an answer. Another object
 * replaces the display's resource text for as long as it lives, under a lock shared between
 * processes, and then restores it. The window search opens a connection of its own and looks for a
 * title among the root's direct children.
 */
#include "other_display_clients.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tcl.h>
#include <tk.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "installer/tk_session.h"

namespace installer_test {
namespace {

// Each word becomes an object of its own, so spaces, brackets or dollar signs in a name are not
// parsed by Tcl. The references are held until the command has run, and the result is copied
// before a later command can replace it.
std::string evalWords(Tcl_Interp* interp, const std::vector<std::string>& words, bool* ok) {
  std::vector<Tcl_Obj*> objs;
  for (const std::string& w : words) {
    objs.push_back(Tcl_NewStringObj(w.data(), static_cast<int>(w.size())));
    Tcl_IncrRefCount(objs.back());
  }
  int code = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objs) Tcl_DecrRefCount(o);
  *ok = code == TCL_OK;
  return Tcl_GetStringResult(interp);
}

}  // namespace

OtherTkApplication::OtherTkApplication(const std::string& name) {
  interp_ = Tcl_CreateInterp();
  // Both variables must be set before the two Init calls, which look for their script libraries
  // there.
  Tcl_SetVar2(interp_, "tcl_library", nullptr, installer::tclScriptFolder(), TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp_, "tk_library", nullptr, installer::tkScriptFolder(), TCL_GLOBAL_ONLY);
  bool ok = Tcl_Init(interp_) == TCL_OK && Tk_Init(interp_) == TCL_OK;
  if (ok) evalWords(interp_, {"wm", "withdraw", "."}, &ok);
  if (ok) evalWords(interp_, {"tk", "appname", name}, &ok);
  if (!ok) {
    // Copied first, because the text belongs to the interpreter. A constructor that throws gets no
    // destructor call, so the interpreter is deleted here.
    std::string why = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    throw std::runtime_error("cannot start the other Tk application: " + why);
  }
}

OtherTkApplication::~OtherTkApplication() {
  bool ok = false;
  if (Tk_MainWindow(interp_)) evalWords(interp_, {"destroy", "."}, &ok);
  Tcl_DeleteInterp(interp_);
}

std::vector<std::string> OtherTkApplication::registeredNames() {
  bool ok = false;
  evalWords(interp_, {"winfo", "interps"}, &ok);
  std::vector<std::string> names;
  if (!ok) return names;
  Tcl_Obj* list = Tcl_GetObjResult(interp_);
  // The item pointers lead into this list, so it is kept alive until the names are copied.
  Tcl_IncrRefCount(list);
  int n = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(interp_, list, &n, &items) == TCL_OK)
    for (int i = 0; i < n; ++i) names.emplace_back(Tcl_GetString(items[i]));
  Tcl_DecrRefCount(list);
  return names;
}

std::optional<std::string> OtherTkApplication::send(const std::string& name,
                                                    const std::string& script) {
  bool ok = false;
  // Waits for the other application's answer. An empty answer is still a value; only a failed send
  // gives nullopt. The "--" lets a name begin with a dash.
  std::string answer = evalWords(interp_, {"send", "--", name, script}, &ok);
  if (!ok) return std::nullopt;
  return answer;
}

// Does not wait, so true does not mean that the script ran without an error.
bool OtherTkApplication::post(const std::string& name, const std::string& script) {
  bool ok = false;
  evalWords(interp_, {"send", "-async", "--", name, script}, &ok);
  return ok;
}

// May differ from the name asked for: Tk adds a number when it is taken.
std::string OtherTkApplication::name() {
  bool ok = false;
  return evalWords(interp_, {"tk", "appname"}, &ok);
}

DisplayResources::DisplayResources(const std::string& text) {
  // One test at a time sets the display's resources (tests run in parallel
  // on one display); the lock is a file in the temporary folder.
  const char* name = ::getenv("DISPLAY");
  std::string lock = (std::filesystem::temp_directory_path() /
                      ("quarlin-display-resources" + std::string(name ? name : "") + ".lock"))
                         .string();
  lock_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Waits while another process holds the lock, which ends when the descriptor is closed.
  if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lock);
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("cannot open the display");
  display_ = display;
  Window root = RootWindow(display, 0);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, root, XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type,
                         &format, &count, &after, &data) == Success &&
      type == XA_STRING && format == 8 && data) {
    had_ = true;
    // With format 8 the count is in bytes.
    old_.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(display, False);
}

// The old text, or its absence, is restored and synced before the lock is released; otherwise the
// next holder could save this object's text as the original.
DisplayResources::~DisplayResources() {
  auto* display = static_cast<Display*>(display_);
  Window root = RootWindow(display, 0);
  if (had_)
    XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(old_.data()), static_cast<int>(old_.size()));
  else
    XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
  XSync(display, False);
  XCloseDisplay(display);
  ::close(lock_);
}

// Other clients' windows come and go while the tree is walked: an error for
// a window that is gone means only that it is not the one looked for.
static int ignoreXError(Display*, XErrorEvent*) { return 0; }

bool windowTitledIsViewable(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XSync(display, False);
  // The handler applies to the whole process, so the previous one is put back. The XSync before
  // that delivers outstanding errors while they are still ignored.
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreXError);
  Window root = RootWindow(display, 0), parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  bool found = false;
  if (XQueryTree(display, root, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes attributes;
      if (XFetchName(display, children[i], &name) && name) {
        // A match that is not viewable does not end the search, as another window may have the
        // same title.
        found = title == name && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable;
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return found;
}

}  // namespace installer_test
