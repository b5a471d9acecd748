#include "features/home/network_map_painter.h"
#include "features/home/radar_pulse_painter.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

const QColor kAccent(0x06, 0x86, 0xD4);

// One frame of a painter on a transparent image of its size.
QImage frameOf(AnimatedPainter &item, QSize size, qreal t, bool dark = false)
{
    item.setSize(size);
    item.setT(t);
    item.setAccent(kAccent);
    item.setDark(dark);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

int alphaAt(const QImage &image, QPointF at)
{
    return qAlpha(image.pixel(at.toPoint()));
}

// The strongest alpha within a pixel of `at`, since a thin stroke spreads over its neighbours.
int alphaNear(const QImage &image, QPointF at)
{
    int best = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            best = std::max(best, alphaAt(image, at + QPointF(dx, dy)));
    return best;
}

TEST(NetworkMapPainter, TenOfTheFifteenPairsAreLinkedOnAnEightHundredWideCard)
{
    const QList<std::pair<int, int>> links = NetworkMapPainter::linksOf(QSizeF(800, 180));
    const QList<std::pair<int, int>> unlinked{{0, 2}, {0, 3}, {0, 5}, {1, 2}, {1, 3}};
    EXPECT_EQ(links.size(), 10);
    for (const auto &pair : unlinked)
        EXPECT_FALSE(links.contains(pair)) << pair.first << "-" << pair.second;
}

TEST(NetworkMapPainter, FrameHasRingsNodesLinksAndTheSweepWhereTheyBelong)
{
    NetworkMapPainter map;
    const QSize size(800, 180);
    const QImage start = frameOf(map, size, 0.0);
    const QPointF c = NetworkMapPainter::centreOf(size);
    const qreal r = 0.72 * 180;

    // The innermost still ring, at 0.16 of the accent; the travelling ring of phase 1/3 at 0.28 x 2/3.
    EXPECT_NEAR(alphaNear(start, c + QPointF(0.28 * r, 0)), 0.16 * 255, 12);
    EXPECT_NEAR(alphaNear(start, c - QPointF((0.18 + 0.72 / 3) * r, 0)), (2.0 / 3) * 0.28 * 255, 14);
    // Every node has its core.
    for (const QPointF &node : NetworkMapPainter::nodesOf(size))
        EXPECT_GT(alphaAt(start, node), 0.6 * 255) << node.x() << "," << node.y();
    // A linked pair (0, 1) shows its line between them, an unlinked one (0, 2) nothing.
    const QList<QPointF> nodes = NetworkMapPainter::nodesOf(size);
    EXPECT_GT(alphaNear(start, (nodes[0] + nodes[1]) / 2), 8);
    EXPECT_EQ(alphaNear(start, (nodes[0] + nodes[2]) / 2), 0);

    // Half-way through the period the band's middle is at 0.605 of the width, brighter in the dark theme.
    EXPECT_NEAR(NetworkMapPainter::sweepLeftOf(0.5, 800) + 0.11 * 800, 0.605 * 800, 0.01);
    const QImage light = frameOf(map, size, 0.5);
    const QImage dark = frameOf(map, size, 0.5, true);
    const QPointF band(0.605 * 800, 4);
    EXPECT_NEAR(alphaAt(light, band), 0.12 * 255, 4);
    EXPECT_NEAR(alphaAt(dark, band), 0.18 * 255, 4);
    EXPECT_EQ(alphaAt(light, QPointF(0.30 * 800, 4)), 0) << "nothing left of the band at the top edge";
    EXPECT_EQ(alphaAt(start, band), 0) << "at the start the band is at the left edge";
}

TEST(NetworkMapPainter, RepaintsOnlyWhenTAccentOrDarkChange)
{
    NetworkMapPainter map;
    QSignalSpy t(&map, &AnimatedPainter::tChanged);
    QSignalSpy accent(&map, &AnimatedPainter::accentChanged);
    QSignalSpy dark(&map, &AnimatedPainter::darkChanged);
    map.setT(0.25);
    map.setT(0.25);
    map.setAccent(QColor(0x22, 0xD3, 0xEE));
    map.setAccent(QColor(0x22, 0xD3, 0xEE));
    map.setDark(true);
    map.setDark(true);
    EXPECT_EQ(t.size(), 1);
    EXPECT_EQ(accent.size(), 1);
    EXPECT_EQ(dark.size(), 1);
}

TEST(RadarPulsePainter, ThreeRingsGrowAndFade)
{
    RadarPulsePainter radar;
    const QImage frame = frameOf(radar, QSize(120, 80), 0.0);
    const QPointF centre(60, 40);
    // Phases 0, 1/3 and 2/3: radii 0, 12.8 and 25.6 of the 80-high area, at 0.3, 0.2 and 0.1.
    EXPECT_NEAR(alphaNear(frame, centre + QPointF(0.48 * 80 / 3, 0)), 0.2 * 255, 14);
    EXPECT_NEAR(alphaNear(frame, centre + QPointF(0.48 * 80 * 2 / 3, 0)), 0.1 * 255, 10);
    EXPECT_EQ(alphaAt(frame, centre + QPointF(19, 0)), 0);
    EXPECT_EQ(alphaAt(frame, QPointF(2, 2)), 0);
    EXPECT_NEAR(RadarPulsePainter::phaseOf(2, 0.5), 1.0 / 6, 1e-9);
}

} // namespace
} // namespace tembrel
