#pragma once
// The windows' fonts: the family each window was laid out with, then the
// Japanese gothic fonts of fonts-ipafont-gothic, which have the same metrics.
#include <QFont>

namespace PavokeFonts {

// "ＭＳ Ｐゴシック" 12 px: the windows' own font.
QFont FormFont();
// "MS UI Gothic" 12 px: the menu bar.
QFont MenuFont();
// "ＭＳ ゴシック" 12 px, fixed pitch: the message body.
QFont FixedFont();

}  // namespace PavokeFonts
