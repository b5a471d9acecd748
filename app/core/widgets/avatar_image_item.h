#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// An encoded picture drawn to cover a circle: DeviceAvatar's picture. `decoded` is false when the bytes are empty or
// not a picture, so the avatar can show its fallback instead.
class AvatarImageItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray imageData READ imageData WRITE setImageData NOTIFY imageDataChanged)
    Q_PROPERTY(bool decoded READ decoded NOTIFY imageDataChanged)

public:
    explicit AvatarImageItem(QQuickItem *parent = nullptr);

    QByteArray imageData() const { return m_data; }
    void setImageData(const QByteArray &data);
    bool decoded() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void imageDataChanged();

private:
    QByteArray m_data;
    QImage m_image;
};

} // namespace tembrel
