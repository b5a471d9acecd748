pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// Asks before the TLS identity is renewed; `confirmed` tells that the person asked for it.
TemDialog {
    id: dialog
    objectName: "resetTlsDialog"

    signal confirmed()

    title: Tr.settings.reset_tls_identity_title

    contentItem: ColumnLayout {
        spacing: 12
        TemText {
            text: dialog.title
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TemText {
            text: Tr.settings.reset_tls_identity_body
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Layout.topMargin: 12
            Item { Layout.fillWidth: true }
            TemButton {
                kind: TemButton.Flat
                text: Tr.common.cancel
                onClicked: dialog.close()
            }
            TemButton {
                objectName: "resetTlsConfirm"
                text: Tr.settings.reset_tls_identity_confirm
                onClicked: {
                    dialog.close()
                    dialog.confirmed()
                }
            }
        }
    }
}
