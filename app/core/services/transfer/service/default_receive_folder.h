#pragma once

#include <QString>

namespace tembrel {

// Where received files go until the user picks another folder: "Tembrel recibidos" inside the user's downloads.
QString defaultReceiveFolder();

} // namespace tembrel
