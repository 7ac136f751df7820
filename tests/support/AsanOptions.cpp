// The address sanitizer's defaults for our test and check programs.
#if defined(__SANITIZE_ADDRESS__)
#define TAVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_ASAN 1
#endif
#endif

#ifdef TAVO_ASAN
// The runtime's record of the GL driver's dynamic TLS goes wrong with some memory layouts
// (a block at 0x1656, terabytes long) and the leak checker crashes scanning it at exit.
// Without that record it scans less, so it can only report more, never hide a leak.
// Weak: a program with options of its own keeps them.
extern "C" __attribute__((weak)) const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
