#pragma once

#include <QCoroTask>

// Lets a task run on without anyone waiting for it. Its failure is logged at
// debug level and goes no further: background work fails silently.
void detach(QCoro::Task<> task, const char* what);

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
