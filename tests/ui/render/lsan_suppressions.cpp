// The leak checker's suppressions for system libraries that keep their own allocations
// until exit (fontconfig's parsed configuration, D-Bus and the GL driver under SDL; OpenSSL's
// per-thread state of a thread that ends without its cleanup). Linked into the test programs
// that open fonts or a GL context, and into those that speak TLS to the fake exchange.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libgallium\n"
         "leak:swrast_dri.so\n"
         "leak:libLLVM\n"
         "leak:libX11.so\n"
         "leak:libcrypto.so\n";
}
