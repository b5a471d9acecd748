# The Windows build of the windows tests compiles each library as one unity source (tests/windows sets
# CMAKE_UNITY_BUILD with a batch size of 0): mingw's compiler spends most of each source on Qt's and QCoro's headers,
# which a library then reads once. One batch per library keeps the grouping fixed, so that a clash shows in the change
# that makes it: a source that defines in its anonymous namespace a name another source of its library defines too
# (mostly its log area) fails that build with "redefinition of '...{anonymous}::name'". Such sources compile on their
# own: add one here, or give the name a file of its own.
set(_tembrel_unity_alone
    tembrel_platform:platform/providers/provider_container.cpp
    tembrel_platform:platform/http/http_request_parser.cpp
    tembrel_discovery_service:app/core/services/discovery/service/peer_avatars_notifier.cpp
    tembrel_discovery_settings:app/core/services/discovery/settings/trusted_devices_notifier.cpp
    tembrel_transfer_receive:app/core/services/transfer/receive/consent_wait.cpp
    tembrel_transfer_receive:app/core/services/transfer/receive/receive_consent_notifier.cpp
    tembrel_transfer_receive:app/core/services/transfer/receive/upload_handler.cpp
    tembrel_transfer_send:app/core/services/transfer/send/transfer_client.cpp
    tembrel_transfer_send:app/core/services/transfer/send/upload_piece_reader.cpp
    tembrel_transfer_send:app/core/services/transfer/send/upload_worker.cpp
    tembrel_core:app/core/engine/transfer_service_providers.cpp)
foreach(_entry IN LISTS _tembrel_unity_alone)
  string(REPLACE ":" ";" _entry ${_entry})
  list(GET _entry 0 _target)
  list(GET _entry 1 _source)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${_source} TARGET_DIRECTORY ${_target}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
