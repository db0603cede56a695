// Mesa keeps the buffers of its off-screen contexts in a list of its own that
// outlives them, and Qt's offscreen platform leaves each application object's
// screen behind (the message-box tests make one application per test). Blocks
// that Mesa and Qt allocate for themselves are not leaks of ours; a widget
// that our code leaks is still reported, its own allocation being ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libOSMesa.so\n"
         "leak:libqoffscreen.so\n"
         "leak:libQt5Gui.so\n"
         "leak:libQt5Core.so\n";
}
