#include "controller/appcontroller.h"

void AppController::_localSuggestions() {}

void AppController::_localStats() {}
