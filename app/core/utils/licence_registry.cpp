#include "core/utils/licence_registry.h"

#include "platform/log/log.h"

#include <QFile>

namespace tembrel {

namespace {

// One library the program links: its name, the short name of its licence, its copyright lines and the files
// (under :/licences) that hold the licence's text.
struct LinkedLibrary
{
    const char *name;
    const char *licence;
    const char *notice;
    QList<const char *> files;
};

// Every library the application library and the host link, whatever else pulls them in.
const QList<LinkedLibrary> &linkedLibraries()
{
    static const QList<LinkedLibrary> libraries{
        {"Qt 6", "LGPL-3.0", "Copyright (C) 2016-2022 The Qt Company Ltd.", {"LGPL-3.0.txt", "GPL-3.0.txt"}},
        {"OpenSSL 3", "Apache-2.0", "Copyright (C) 1995-2020 The OpenSSL Project Authors.", {"Apache-2.0.txt"}},
        {"QCoro", "MIT", "Copyright (C) 2021-2022 Daniel Vrátil <dvratil@kde.org>", {"MIT.txt"}},
        {"libcurl",
         "curl",
         "Copyright (C) 1997-2022 Daniel Stenberg, <daniel@haxx.se>, et al.\nAll rights reserved.",
         {"curl.txt"}},
        {"Boost.Beast", "BSL-1.0", "Copyright (C) Boost project contributors.", {"BSL-1.0.txt"}},
        {"nlohmann json", "MIT", "Copyright (C) 2013-2022 Niels Lohmann", {"MIT.txt"}},
        {"libarchive",
         "BSD-2-Clause",
         "Copyright (C) 2003-2018 Tim Kientzle\nAll rights reserved.",
         {"BSD-2-Clause.txt"}},
        {"QtKeychain",
         "BSD-2-Clause",
         "Copyright (C) 2011-2015 Frank Osterfeld <frank.osterfeld@gmail.com>\n"
         "Copyright (C) 2016 Mathias Hasselmann <mathias.hasselmann@kdab.com>\n"
         "Copyright (C) 2018 François Revol <revol@free.fr>\nAll rights reserved.",
         {"BSD-2-Clause.txt"}},
        {"libxcb",
         "X11",
         "Copyright (C) 2001-2006 Bart Massey, Jamey Sharp, and Josh Triplett.\nAll Rights Reserved.",
         {"X11.txt"}},
    };
    return libraries;
}

// What the note of the bundled fonts says first; the licence's full text follows it.
constexpr const char *kFontLicenceParagraph =
    "These fonts ship with the application under the SIL Open Font License, Version 1.1 (OFL-1.1). The full "
    "licence text is available at https://openfontlicense.org/open-font-license-official-text/. The fonts are "
    "used and redistributed under the terms of that licence.";

// The text of a licence file built into the program; a logged line and an empty text if it is missing.
QString licenceFile(const QString &name)
{
    QFile file(QStringLiteral(":/licences/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("licences"),
                QStringLiteral("licence text %1 missing: %2").arg(name, file.errorString()));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The copyright lines, a blank line, then the licence files one after another.
QString noteText(const QString &notice, const QList<const char *> &files)
{
    QStringList parts;
    if (!notice.isEmpty())
        parts << notice;
    for (const char *name : files)
        parts << licenceFile(QString::fromLatin1(name)).trimmed();
    return parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

} // namespace

LicenceRegistry &LicenceRegistry::instance()
{
    static LicenceRegistry registry;
    return registry;
}

QList<LicenceEntry> bundledFontLicences()
{
    return {
        {{QStringLiteral("Inter"), QStringLiteral("JetBrains Mono"), QStringLiteral("Allura (fonts)")},
         QStringLiteral("OFL-1.1"),
         noteText(
             QString::fromLatin1(kFontLicenceParagraph) +
                 QStringLiteral("\n\nCopyright 2020 The Inter Project Authors (https://github.com/rsms/inter)\n"
                                "Copyright 2020 The JetBrains Mono Project Authors "
                                "(https://github.com/JetBrains/JetBrainsMono)\n"
                                "Copyright 2010 The Allura Project Authors (https://github.com/googlefonts/allura)"),
             {"OFL-1.1.txt"})},
        {{QStringLiteral("Material Symbols")},
         QStringLiteral("Apache-2.0"),
         noteText(QStringLiteral("Copyright Google LLC"), {"Apache-2.0.txt"})},
    };
}

QList<LicenceEntry> linkedLibraryLicences()
{
    QList<LicenceEntry> entries;
    for (const LinkedLibrary &library : linkedLibraries())
        entries.append({{QString::fromUtf8(library.name)},
                        QString::fromLatin1(library.licence),
                        noteText(QString::fromUtf8(library.notice), library.files)});
    return entries;
}

} // namespace tembrel
