#include "host/linux/engine_arguments.h"

#include <QStringDecoder>

namespace tembrel::host {

QStringList collectEngineArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        // Stateless, and a leading byte-order mark is part of the text.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString argument = decoder(QByteArrayView(argv[i]));
        arguments.append(decoder.hasError() ? QString() : argument);
    }
    return arguments;
}

} // namespace tembrel::host
