// Other clients of the test's X display: a second Tk application (with
// Tk's send, as another program on the display has it) and the display's
// resource database (the RESOURCE_MANAGER property that xrdb sets).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Tcl_Interp;

namespace installer_test {

// A Tk application of its own, outside any TkSession, named name. Main
// thread only, like every Tk interpreter of the process.
class OtherTkApplication {
 public:
  explicit OtherTkApplication(const std::string& name);
  ~OtherTkApplication();
  OtherTkApplication(const OtherTkApplication&) = delete;
  OtherTkApplication& operator=(const OtherTkApplication&) = delete;

  // The application names registered on the display (winfo interps).
  std::vector<std::string> registeredNames();
  // Tk's send of script to the application called name: its answer, or
  // nullopt when the send fails (no such application, or an error there).
  std::optional<std::string> send(const std::string& name, const std::string& script);
  // send -async: hands script to the application called name without
  // waiting for it; false when there is no such application.
  bool post(const std::string& name, const std::string& script);
  // This application's own name on the display (tk appname).
  std::string name();

 private:
  Tcl_Interp* interp_;
};

// Sets the display's RESOURCE_MANAGER property to text while it lives, then
// puts back what was there (or removes it). Holds a lock meanwhile, so that
// tests running in parallel on the display take turns.
class DisplayResources {
 public:
  explicit DisplayResources(const std::string& text);
  ~DisplayResources();
  DisplayResources(const DisplayResources&) = delete;
  DisplayResources& operator=(const DisplayResources&) = delete;

 private:
  int lock_ = -1;
  void* display_;
  bool had_ = false;
  std::string old_;
};

// Whether a top-level window titled title is viewable on the display.
bool windowTitledIsViewable(const std::string& title);

}  // namespace installer_test
