import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// A filled, outlined text field: the card colour inside, the border colour around it, 2 points of the primary
// colour while focused. The entered text is plain text.
TextField {
    id: control

    property bool hasError: false

    // The hint shown in the empty field is read with it.
    Accessible.description: placeholderText

    font: TembrelText.font(TembrelText.BodyLg)
    color: AppTheme.text
    placeholderTextColor: AppTheme.palette.mutedText
    selectionColor: AppTheme.withAlpha(AppTheme.primary, 0.35)
    selectedTextColor: AppTheme.text
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    implicitHeight: 48

    background: Rectangle {
        radius: 8
        color: AppTheme.card
        border.width: control.activeFocus || control.hasError ? 2 : 1
        border.color: control.hasError ? AppTheme.error : (control.activeFocus ? AppTheme.primary : AppTheme.border)
    }
}
