#include "audio/libmpv.h"

#include <QByteArray>

#include <dlfcn.h>

#include <string>

#ifndef TAVUNE_LIBMPV_SONAME
#define TAVUNE_LIBMPV_SONAME "libmpv.so.2"
#endif

namespace {

struct Loaded {
    LibMpv api{};
    bool ok = false;
    std::string error;
};

template <typename F> bool resolve(void* library, const char* name, F& slot, std::string& error) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    if (!slot && error.empty())
        error = std::string(TAVUNE_LIBMPV_SONAME " lacks ") + name;
    return slot != nullptr;
}

Loaded load() {
    Loaded out;
    // Bound lazily: a function its two hundred libraries import from one
    // another is looked up when first called, not all of them as they load,
    // which took a quarter of the load here (152 ms against 111 ms, median
    // of five). The entry points below are looked up at once, so a library
    // that lacks one still shows here.
    // TAVUNE_LIBMPV names another copy of the library (a packager's build,
    // or a missing one to try the player without an engine).
    const QByteArray chosen = qgetenv("TAVUNE_LIBMPV");
    void* library = dlopen(chosen.isEmpty() ? TAVUNE_LIBMPV_SONAME : chosen.constData(),
                           RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        out.error = why ? why : "cannot load " TAVUNE_LIBMPV_SONAME;
        return out;
    }
    LibMpv& a = out.api;
    std::string& e = out.error;
    out.ok = resolve(library, "mpv_create", a.create, e) &
             resolve(library, "mpv_initialize", a.initialize, e) &
             resolve(library, "mpv_terminate_destroy", a.terminateDestroy, e) &
             resolve(library, "mpv_set_option_string", a.setOptionString, e) &
             resolve(library, "mpv_set_wakeup_callback", a.setWakeupCallback, e) &
             resolve(library, "mpv_wait_event", a.waitEvent, e) &
             resolve(library, "mpv_request_log_messages", a.requestLogMessages, e) &
             resolve(library, "mpv_observe_property", a.observeProperty, e) &
             resolve(library, "mpv_hook_add", a.hookAdd, e) &
             resolve(library, "mpv_hook_continue", a.hookContinue, e) &
             resolve(library, "mpv_command_async", a.commandAsync, e) &
             resolve(library, "mpv_set_property_async", a.setPropertyAsync, e) &
             resolve(library, "mpv_get_property_async", a.getPropertyAsync, e) &
             resolve(library, "mpv_error_string", a.errorString, e);
    // The library stays loaded for the life of the process.
    return out;
}

const Loaded& loaded() {
    static const Loaded once = load();
    return once;
}

} // namespace

const LibMpv* LibMpv::get() {
    const Loaded& l = loaded();
    return l.ok ? &l.api : nullptr;
}

const char* LibMpv::loadError() {
    return loaded().error.c_str();
}
