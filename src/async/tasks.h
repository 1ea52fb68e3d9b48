#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

// Awaiting under g++ 12. The compiler mishandles objects that live only
// inside a co_await expression: it destroys some temporaries of the
// expression twice (a closure's captures, a QStringLiteral, the future or
// task a call returns, with what it holds), so the awaited work can run on
// freed memory; and it destroys an awaiter made there by aggregate
// initialisation twice. The rule in this code:
//
//     QCoro::Task<Hop> exchange = exchangeShared(url, method, headers, body, request);
//     hop = co_await exchange; // not co_await exchangeShared(...)
//
// A task or future built from arguments, closures or literals is named
// first, then awaited; and every awaiter has a constructor and keeps what it
// shares with the side that resumes it on the heap, so that a copy of it is
// harmless. The places that do this for that reason only say so briefly:
// "(named first: see async/tasks.h)".

// Lets a task run on without anyone waiting for it. Its failure is logged at
// debug level and goes no further: background work fails silently.
void detach(QCoro::Task<> task, const char* what);

// Runs `job` on a worker thread; the awaiting coroutine gets what it returns,
// or what it throws, rethrown as it was.
template <typename Job> auto onWorker(Job job) -> QCoro::Task<std::invoke_result_t<Job&>> {
    using T = std::invoke_result_t<Job&>;
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> running = QtConcurrent::run([job = std::move(job)]() mutable -> Outcome {
        try {
            return {job(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
    Outcome outcome = co_await running;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// Held by a task that runs on its own (detach, and the window's operations)
// for as long as it runs, so an owner can let such tasks end before it goes.
class RunningTask {
public:
    RunningTask();
    ~RunningTask();
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;

    // Tasks of this thread that hold one now.
    static int count();
};

// Gives the pages that freed memory occupies back to the system after
// `delay`, on a worker thread: glibc keeps the pages of threads that decoded
// a large document for later allocations otherwise. A request made while one
// is pending or running joins it, so no two walks of the heaps ever overlap
// (each holds the allocator's locks while it runs). Returns whether this
// call scheduled one; never on a system without glibc.
bool releaseFreedMemorySoon(std::chrono::milliseconds delay);
