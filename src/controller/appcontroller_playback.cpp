#include "controller/appcontroller.h"

QCoro::Task<> AppController::next(bool ended) {
    Q_UNUSED(ended);
    co_return;
}
