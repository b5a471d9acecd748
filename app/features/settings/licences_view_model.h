#pragma once

#include "core/routing/page_view_model.h"
#include "core/utils/licence_registry.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The open-source licences page: the notes registered at start, then the linked libraries; one note's full text
// is shown at a time, over the list.
class LicencesViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    // One map per note: its `name` (the packages it covers) and its `licence`.
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)
    // The note whose text is shown; -1 while the list is shown.
    Q_PROPERTY(int openedIndex READ openedIndex NOTIFY openedChanged)
    Q_PROPERTY(QString openedName READ openedName NOTIFY openedChanged)
    Q_PROPERTY(QString openedText READ openedText NOTIFY openedChanged)

public:
    explicit LicencesViewModel(PageContext context, QObject *parent = nullptr);

    QVariantList entries() const;
    int openedIndex() const { return m_opened; }
    QString openedName() const;
    QString openedText() const;

    // Shows the text of a note; an index out of range changes nothing.
    Q_INVOKABLE void openEntry(int index);
    // From a text back to the list; from the list back to the page below, or to the settings.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void openedChanged();

private:
    QList<LicenceEntry> m_entries;
    int m_opened = -1;
};

} // namespace tembrel
