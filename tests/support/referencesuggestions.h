#pragma once

#include "controller/appcontroller.h"

// The local suggestions computed exactly as the rules read, comparing every
// pair through cosine() with no shortcut: what the controller's fast version
// must reproduce, track for track and reason for reason.
QList<Suggestion> referenceSuggestions(const AppController& c);
