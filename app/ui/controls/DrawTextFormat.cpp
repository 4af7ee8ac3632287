/*
 * Translates DrawText format codes into Qt flags. Right wins over centre and bottom over vertical
 * centre when both bits are set; word breaking counts only without DT_SINGLELINE.
 */
#include "app/ui/controls/DrawTextFormat.h"

#include <Qt>

int QtTextFlags(unsigned format)
{
    int flags = (format & DT_RIGHT) ? Qt::AlignRight : (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        flags |= (format & DT_BOTTOM) ? Qt::AlignBottom : (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK)
            flags |= Qt::TextWordWrap;
    }
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    return flags;
}
