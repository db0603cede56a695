// Qt's offscreen platform leaves each application object's screen behind when
// the application is destroyed (the message-box tests make one per test);
// blocks that Qt allocates for itself are not leaks of ours. A widget that our
// code leaks is still reported: its own allocation is made from our code.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libqoffscreen.so\n"
         "leak:libQt5Gui.so\n"
         "leak:libQt5Core.so\n";
}
