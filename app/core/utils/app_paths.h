#pragma once

#include <QString>

namespace tembrel {

// The application's support folder ("Tembrel/Tembrel" below the user's data location): the settings file and
// the avatar image live here. Company and product name are both "Tembrel"; changing either moves stored data.
QString appSupportDir();

// The settings store's file inside the support folder.
QString settingsFilePath();

} // namespace tembrel
