/*
 * Builds one icon from a compiled-in PNG per product size; 16 would give :/tembrel/icon/16x16.png.
 */
#include "host/linux/product_icon.h"

#include "host/icon/product_icon_sizes.h"

namespace tembrel::host {

QIcon productIcon()
{
    QIcon icon;
    for (const int size : kProductIconSizes)
        icon.addFile(QStringLiteral(":/tembrel/icon/%1x%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace tembrel::host
