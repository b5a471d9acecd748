#pragma once

#include <QObject>

namespace tembrel {

// The icon kinds of file rows, exposed to QML as `FileItemKind` (FileItemKind.Image, ...). A QObject only so that
// QML can read its enumeration.
class FileItemKind : public QObject
{
    Q_OBJECT

public:
    enum Kind { File, Image, Video, Audio, Doc };
    Q_ENUM(Kind)
};

} // namespace tembrel
