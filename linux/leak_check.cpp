// The leak check of the sanitized quorvane-saver; linked into that build only.
//
// SDL, Xlib and Mesa load libraries while the saver runs and unload them when
// it ends (D-Bus, the GLX vendor library, the DRI driver). When a library is
// unmapped, the memory that only its globals still pointed to turns into a
// leak, and the frames that allocated it point into a hole: by the time the
// check runs at exit the report names whatever module was mapped there since
// (libexpat, libbsd, the sanitizer's own) or no module at all, so it can be
// neither read nor suppressed by the library's name. Here a library that is
// closed stays mapped: its globals are still roots for the check, and every
// frame of a report names the library it is in.
#include <dlfcn.h>
#include <link.h>

// Marks the library to stay (RTLD_NODELETE, through a second reference that is
// dropped at once), then lets go of the caller's handle as usual, so handles,
// counts and errors behave as in the released saver; only the unmapping and
// the library's destructors wait for the exit.
extern "C" int dlclose(void* handle) noexcept {
  using Close = int (*)(void*);
  static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
  link_map* library = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && library->l_name[0] != '\0') {
    if (void* kept = dlopen(library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) next(kept);
  }
  return next(handle);
}

// Leaks of the libraries themselves, each named by its own library:
// - libdbus-1.so: SDL asks libdbus for the session bus as it starts; where no
//   session bus is set, libdbus starts dbus-launch to find one and never frees
//   the buffer it read its answer into.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// Quietly: the saver's stderr is its messages, one line each.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
