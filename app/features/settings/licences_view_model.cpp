#include "features/settings/licences_view_model.h"

#include "core/routing/routes.h"

namespace tembrel {

namespace {

// Licence files come wrapped at about 70 to 80 columns. A line that long followed by one that goes on without an
// indent is one line of a paragraph: joined, the page wraps it to its own width. Short lines (headings, rules,
// copyright lines) and indented ones (list items) keep their breaks.
QString reflowed(const QString &text)
{
    constexpr int kWrappedLine = 60;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (i > 0) {
            const bool continues = lines[i - 1].size() >= kWrappedLine && !line.isEmpty() && !line.front().isSpace();
            if (continues) {
                while (out.endsWith(QLatin1Char(' ')))
                    out.chop(1);
            }
            out += continues ? QLatin1Char(' ') : QLatin1Char('\n');
        }
        out += line;
    }
    return out;
}

} // namespace

LicencesViewModel::LicencesViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("licences"), parent),
      m_entries(LicenceRegistry::instance().entries() + linkedLibraryLicences())
{
}

QVariantList LicencesViewModel::entries() const
{
    QVariantList list;
    for (const LicenceEntry &entry : m_entries)
        list.append(QVariantMap{{QStringLiteral("name"), entry.packages.join(QStringLiteral(", "))},
                                {QStringLiteral("licence"), entry.licence}});
    return list;
}

QString LicencesViewModel::openedName() const
{
    return m_opened < 0 ? QString() : m_entries.at(m_opened).packages.join(QStringLiteral(", "));
}

QString LicencesViewModel::openedText() const
{
    return m_opened < 0 ? QString() : reflowed(m_entries.at(m_opened).text);
}

void LicencesViewModel::openEntry(int index)
{
    if (index < 0 || index >= m_entries.size() || index == m_opened)
        return;
    m_opened = index;
    Q_EMIT openedChanged();
}

void LicencesViewModel::leave()
{
    if (m_opened >= 0) {
        m_opened = -1;
        Q_EMIT openedChanged();
        return;
    }
    if (!router().pop())
        router().go(routePaths::settings);
}

} // namespace tembrel
