// Font configuration and the X libraries keep process-wide caches that they
// never free; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libXft.so\n"
         "leak:libX11.so\n"
         "leak:libxcb.so\n";
}
