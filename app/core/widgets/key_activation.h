#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace tembrel {

// Makes an item a keyboard control: it takes the focus in the Tab chain; Space, Enter and Return on it ask for
// what a click does (`activated`) and the menu key or Shift+F10 for what a long press does (`menuRequested`).
// The control connects both to the same action as its pointer and accessibility handlers, so every way of using
// it takes one path. Reached by Tab, the control scrolls into view in the lists that hold it. A hidden control
// never acts on a key, though it may keep the focus.
class KeyActivation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    // Off, the target leaves the Tab chain and its keys go on as if this were not there.
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    // Off, the target only takes the focus: its own keys (a slider's arrows) are all it answers.
    Q_PROPERTY(bool pressKeys READ pressKeys WRITE setPressKeys NOTIFY pressKeysChanged)

public:
    explicit KeyActivation(QObject *parent = nullptr);
    ~KeyActivation() override;

    QQuickItem *target() const;
    void setTarget(QQuickItem *target);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool pressKeys() const { return m_pressKeys; }
    void setPressKeys(bool pressKeys);

Q_SIGNALS:
    void targetChanged();
    void enabledChanged();
    void pressKeysChanged();
    void activated();
    void menuRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFocusPolicy();

    QPointer<QQuickItem> m_target;
    bool m_enabled = true;
    bool m_pressKeys = true;
};

} // namespace tembrel
