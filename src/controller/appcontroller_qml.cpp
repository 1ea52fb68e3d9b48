#include "controller/appcontroller.h"
#include "controller/tasks.h"

namespace {

// An operation the user started: its failure becomes the notice, as with
// every operation a user starts.
QCoro::Task<> reported(AppController* controller, QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        controller->noticeFailure();
    }
}

} // namespace

void AppController::startRefresh() {
    detach(refresh(), "refresh asked for by the window");
}

void AppController::startSavePlayback() {
    detach(savePlayback(), "saving playback");
}

void AppController::startTogglePlay() {
    reported(this, togglePlay());
}

void AppController::startNext() {
    reported(this, next());
}

void AppController::startPrevious() {
    reported(this, previous());
}

void AppController::startPlayFrom(TrackListModel* list, int row) {
    if (!list || row < 0 || row >= list->count())
        return;
    const QList<Track> from = list->tracks();
    reported(this, playTrack(from[row], from));
}

QVariant AppController::currentTrack() const {
    return current ? QVariant(TrackListModel::values(*current)) : QVariant();
}
