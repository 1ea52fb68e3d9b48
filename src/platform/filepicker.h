#pragma once

#include <QCoroTask>
#include <QStringList>

// The file-open dialog over the player's window, several files, audio
// extensions only; empty when cancelled. Throws PlatformError when there is
// no window to show it over.
QCoro::Task<QStringList> pickWithDialog();
