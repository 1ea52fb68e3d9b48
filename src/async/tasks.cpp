/*
 * Runs coroutines that nobody awaits, counts them per thread, and returns freed heap pages to the
 * system. detach wraps a task in guarded, which swallows its exceptions and holds a RunningTask
 * until it ends.
 */
#include "async/tasks.h"

#include <QLoggingCategory>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcTasks, "tavune.tasks")

namespace {

thread_local int runningTasks = 0;

std::atomic_bool releasePending{false};

QCoro::Task<> guarded(QCoro::Task<> task, const char* what) {
    const RunningTask running;
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qCDebug(lcTasks) << what << "failed:" << e.what();
    } catch (...) {
        qCDebug(lcTasks) << what << "failed";
    }
}

} // namespace

void detach(QCoro::Task<> task, const char* what) {
    // A QCoro task frees itself when it finishes, even when its handle is gone.
    guarded(std::move(task), what);
}

RunningTask::RunningTask() {
    ++runningTasks;
}

RunningTask::~RunningTask() {
    --runningTasks;
}

int RunningTask::count() {
    return runningTasks;
}

bool releaseFreedMemorySoon(std::chrono::milliseconds delay) {
#ifdef __GLIBC__
    // exchange sets the flag and reads its old value in one step, so two threads asking at once
    // schedule one trim. The timer needs an event loop in the calling thread.
    if (releasePending.exchange(true))
        return false;
    QTimer::singleShot(delay, [] {
        QThreadPool::globalInstance()->start([] {
            malloc_trim(0);
            releasePending = false;
        });
    });
    return true;
#else
    Q_UNUSED(delay);
    return false;
#endif
}
