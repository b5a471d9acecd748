# The bridges to what differs by platform: shares from other applications, the clipboard, background work.
tembrel_area(tembrel_platform_hooks
  SOURCES core/services/sharing/share_intent.h core/services/sharing/share_intent.cpp
          core/services/sharing/share_intent_service.h core/services/sharing/share_intent_service.cpp
          core/services/clipboard/clipboard_snapshot.h core/services/clipboard/clipboard_snapshot.cpp
          core/services/background/background_setup.h core/services/background/background_setup.cpp
  USES tembrel_core Qt6::Gui)
