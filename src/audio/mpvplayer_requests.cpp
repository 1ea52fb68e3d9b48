// Commands and property access: each request goes to libmpv asynchronously
// and the awaiting operation resumes when libmpv's reply arrives (see
// drain() in mpvplayer_events.cpp).

#include "audio/mpvplayer_p.h"

// Asks LibMpv::get() directly because lib() dereferences the pointer unchecked; a null one gives a
// fixed text here.
const char* MpvPlayer::Private::errorText(int error) {
    const LibMpv* mpv = LibMpv::get();
    return mpv ? mpv->errorString(error) : "libmpv is not loaded";
}

MpvPlayer::Private::Result MpvPlayer::Private::Reply::await_resume() const {
    // A failure is logged, not thrown, so the awaiting operation has to look at the error in the
    // Result it gets. Failures noticed during close() stay out of the log.
    if (result->error < 0 && logFailure && !d->m_closing)
        qCWarning(lcAudio).nospace()
            << "libmpv " << what << " " << name.constData()
            << " failed: " << errorText(result->error) << " (" << result->error << ")";
    return *result;
}

MpvPlayer::Private::Reply MpvPlayer::Private::setProperty(const char* name, mpv_format format,
                                                          void* data) {
    Reply r(this, "property", name);
    send(r, [&](uint64_t id) { return lib().setPropertyAsync(m_handle, id, name, format, data); });
    return r;
}

MpvPlayer::Private::Reply MpvPlayer::Private::setFlag(const char* name, bool value) {
    // A local is enough: libmpv copies the value before the asynchronous call returns.
    int flag = value ? 1 : 0;
    return setProperty(name, MPV_FORMAT_FLAG, &flag);
}

MpvPlayer::Private::Reply MpvPlayer::Private::setString(const char* name, const QByteArray& value,
                                                        bool logFailure) {
    // For MPV_FORMAT_STRING libmpv expects the address of a char pointer, not the text itself.
    const char* text = value.constData();
    Reply r = setProperty(name, MPV_FORMAT_STRING, &text);
    // Changing this after the request went out is in time, as only await_resume() reads it.
    r.logFailure = logFailure;
    return r;
}

MpvPlayer::Private::Reply MpvPlayer::Private::getString(const char* name) {
    Reply r(this, "property read", name);
    send(r, [&](uint64_t id) {
        return lib().getPropertyAsync(m_handle, id, name, MPV_FORMAT_STRING);
    });
    return r;
}
