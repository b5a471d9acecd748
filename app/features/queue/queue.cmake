# The transfer queue model: rows of inbound sessions, outbound sends and the received history.
tembrel_area(tembrel_queue_model
  SOURCES features/queue/transfer_row.h features/queue/transfer_row.cpp
          features/queue/queue_row_parts.h features/queue/queue_row_parts.cpp
          features/queue/queue_clock.h features/queue/queue_clock.cpp
          features/queue/queue_sources.h features/queue/queue_sources.cpp
          features/queue/queue_notifier.h features/queue/queue_notifier.cpp
          features/queue/queue_providers.h features/queue/queue_providers.cpp
  USES tembrel_core)
