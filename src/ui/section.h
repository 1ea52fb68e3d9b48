#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The sections of the window's content area. The shell keeps the one shown;
// the sidebar, the bottom bar and the pages name them as Section.Library
// and so on.
namespace Section {
Q_NAMESPACE
QML_ELEMENT

// A fixed type: any number is a Value, one past the last included.
enum Value : int {
    Home,
    // The whole library, or the search while there is a query.
    Library,
    Favourites,
    Downloads,
    Statistics,
    Games,
    Settings,
    // The open mix's tracks.
    Mix,
};
Q_ENUM_NS(Value)

} // namespace Section
