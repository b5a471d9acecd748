#pragma once

#include "core/services/security/tls_identity.h"
#include "core/services/transfer/records/inbound_events.h"
#include "core/services/transfer/service/transfer_service.h"
#include "platform/providers/providers.h"

#include <QHostAddress>
#include <QString>

#include <memory>

namespace tembrel {

// The port the receive server binds: 54317. Tests give 0 for a free one.
extern const Provider<quint16> transferServerPortProvider;
// The address the receive server binds: every IPv4 interface. Tests give 127.0.0.1.
extern const Provider<QHostAddress> transferServerAddressProvider;
// The receive folder: "Downloads/Tembrel recibidos" below the home folder.
extern const Provider<QString> transferReceiveDirProvider;
// The application's asset folder, whose fonts the browser page serves. The entry point sets the folder the host
// gives it; the default is "data/assets" beside the executable, where the host keeps it.
extern const Provider<QString> appAssetsDirProvider;
// This device's TLS identity, kept in the settings and secret stores.
extern const Provider<std::shared_ptr<TlsIdentity>> tlsIdentityProvider;

// The transfer engine, wired to the transfer preferences (PIN, web receiver, HTTPS), the local identity (start
// and renewals), trust and auto-accept and the consent queue (the consent decision), and discovery (attached on
// the first HTTPS switch). Stopped when the container disposes it.
extern const Provider<std::shared_ptr<TransferService>> transferServiceProvider;

// The latest inbound events.
extern const StreamProvider<TransferCompleted> transferCompletedProvider;
extern const StreamProvider<TransferProgress> transferProgressProvider;
// Accepted inbound sessions; subscribes anew whenever the local identity changes.
extern const StreamProvider<TransferRequest> incomingTransferProvider;

} // namespace tembrel
