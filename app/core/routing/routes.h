#pragma once

#include <QString>

namespace tembrel {

// How a page comes in: the stack's default page transition, the shell's tab transition, or none (a redirect).
// The routes that come in as tabs are the shell's tabs, in the order they are declared.
enum class RouteTransition { standard, tab, none };

// One of the application's places; its path names it. The shell's screen table declares them all, with what each
// shows (and how its tab looks), and hands them to the router.
struct RouteEntry
{
    QString path;
    bool inShell; // drawn inside the shell page, under the tab bar
    RouteTransition transition;
};

// The places the application moves to by name.
namespace routePaths {
inline const QString loading = QStringLiteral("/loading");
inline const QString onboarding = QStringLiteral("/onboarding");
inline const QString shellRoot = QStringLiteral("/");
inline const QString home = QStringLiteral("/home");
inline const QString queue = QStringLiteral("/queue");
inline const QString settings = QStringLiteral("/settings");
inline const QString send = QStringLiteral("/send");
inline const QString receive = QStringLiteral("/receive");
inline const QString trustedDevices = QStringLiteral("/trusted-devices");
inline const QString licences = QStringLiteral("/licences");
inline const QString transfer = QStringLiteral("/transfer");
} // namespace routePaths

} // namespace tembrel
