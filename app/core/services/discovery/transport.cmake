# The multicast transport of discovery and the start-up latency log.
target_sources(tembrel_core PRIVATE
  core/services/discovery/discovery_latency.h
  core/services/discovery/discovery_latency.cpp
  core/services/discovery/native/multicast_socket.h
  core/services/discovery/native/multicast_socket.cpp
  core/services/discovery/native/network_interfaces.h
  core/services/discovery/native/network_interfaces.cpp
  core/services/discovery/native/discovery_transport.h
  core/services/discovery/native/native_discovery_transport.h
  core/services/discovery/native/native_discovery_transport.cpp)
