import QtQuick
import Tembrel.Features.Background

// Where a hint about working in the background would stand. This desktop needs no set-up, so whatever the
// status it takes no space and draws nothing.
Item {
    objectName: "backgroundBanner"

    property BackgroundBannerModel model

    width: 0
    height: 0
    visible: false
}
