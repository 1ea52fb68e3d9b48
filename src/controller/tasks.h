#pragma once

#include <QCoroTask>

// Lets a task run on without anyone waiting for it. Its failure is logged at
// debug level and goes no further: background work fails silently.
void detach(QCoro::Task<> task, const char* what);
