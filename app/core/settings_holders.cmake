# The settings holders of the engine: transfer preferences, trusted devices and auto-accept, the local identity,
# and the providers of the settings and secret stores they are kept in.
target_sources(tembrel_core PRIVATE
    core/utils/store_providers.h core/utils/store_providers.cpp
    core/services/transfer/transfer_preferences.h core/services/transfer/transfer_preferences.cpp
    core/services/transfer/transfer_preferences_notifier.h core/services/transfer/transfer_preferences_notifier.cpp)
target_sources(tembrel_core PRIVATE
    core/services/discovery/trusted_device.h core/services/discovery/trusted_device.cpp
    core/services/discovery/trusted_devices_notifier.h core/services/discovery/trusted_devices_notifier.cpp
    core/services/discovery/auto_accept_notifier.h core/services/discovery/auto_accept_notifier.cpp)
target_sources(tembrel_core PRIVATE
    core/utils/sha256_hex.h core/utils/sha256_hex.cpp
    core/services/discovery/avatar_image.h core/services/discovery/avatar_image.cpp
    core/services/discovery/local_device_info.h core/services/discovery/local_device_info.cpp
    core/services/discovery/local_device_info_notifier.h core/services/discovery/local_device_info_notifier.cpp)
# The avatar is decoded and scaled with QImage; the fingerprint's seed and the hashes come from OpenSSL.
target_link_libraries(tembrel_core PRIVATE Qt6::Gui OpenSSL::Crypto)
