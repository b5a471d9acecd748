#pragma once

#include <QQmlEngineExtensionPlugin>

// Imports the static QML modules of the shell and of every screen. Include it in one source file of each program
// that shows the shell.
Q_IMPORT_QML_PLUGIN(Tembrel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_HomePlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_SendPlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_ReceivePlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_QueuePlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_TransferPlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_OnboardingPlugin)
