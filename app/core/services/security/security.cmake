# This device's TLS identity.
target_sources(tembrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tls_certificate.cpp ${CMAKE_CURRENT_LIST_DIR}/tls_certificate.h
  ${CMAKE_CURRENT_LIST_DIR}/tls_identity.cpp ${CMAKE_CURRENT_LIST_DIR}/tls_identity.h
  ${CMAKE_CURRENT_LIST_DIR}/tls_material.cpp ${CMAKE_CURRENT_LIST_DIR}/tls_material.h)
target_link_libraries(tembrel_core PUBLIC OpenSSL::Crypto Qt6::Network)
