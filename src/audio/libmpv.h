#pragma once

#include <mpv/client.h>

// libmpv's entry points, loaded at run time. Linked into the program, its
// two hundred libraries would be loaded and relocated before main() runs,
// about a fifth of a second here; loaded this way, that happens on the
// player's engine thread when the player is first needed
// (MpvPlayer::startEngine).
// They are kept out of the global symbol scope.
struct LibMpv {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminateDestroy;
    decltype(&::mpv_set_option_string) setOptionString;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&::mpv_wait_event) waitEvent;
    decltype(&::mpv_request_log_messages) requestLogMessages;
    decltype(&::mpv_observe_property) observeProperty;
    decltype(&::mpv_hook_add) hookAdd;
    decltype(&::mpv_hook_continue) hookContinue;
    decltype(&::mpv_command_async) commandAsync;
    decltype(&::mpv_set_property_async) setPropertyAsync;
    decltype(&::mpv_get_property_async) getPropertyAsync;
    decltype(&::mpv_error_string) errorString;

    // The library, loaded on the first call (later calls wait for that one);
    // nullptr when it cannot be loaded, and `loadError()` says why.
    static const LibMpv* get();
    static const char* loadError();
};
