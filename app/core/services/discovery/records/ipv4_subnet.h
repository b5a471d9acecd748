#pragma once

#include <QString>
#include <QStringList>

namespace tembrel::Ipv4 {

// The first `count` dotted parts of an address of exactly four parts; empty for anything else.
QStringList leadingParts(const QString &ip, int count);
// True when both are four dotted parts and the first three are equal as texts: the one /24 test of discovery
// and of the screens.
bool sameSlash24(const QString &a, const QString &b);

} // namespace tembrel::Ipv4
