#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tembrel::bench {

// Runs our receive server (consent: accept at once) on a free port until killed, printing "port <n>" on stderr
// once listening (stdout carries the log). HTTPS with a freshly made identity when `https`. Returns the process exit
// code.
int runReceiver(const QString &receiveDir, const QString &settingsPath, bool https);

// Where a receiver process keeps what arrives and its settings.
struct ReceiverFolders
{
    QString receiveDir;
    QString settingsPath;
};

// An empty receive folder and no settings file below `root`, after the settle step, so that every send starts
// from the same state.
ReceiverFolders freshReceiverFolders(const QDir &root);

// Starts `program` with `arguments` as a receiver process (a process running runReceiver, perhaps through a
// launcher) with its log going to `logPath`, and waits for the port it prints. Empty, with the process ended, when
// it did not start listening.
QByteArray startReceiverProcess(QProcess &receiver, const QString &program, const QStringList &arguments,
                                const QString &logPath);

} // namespace tembrel::bench
