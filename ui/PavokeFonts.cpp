/*
 * Builds every window font through one helper: a list of families tried in order, a style hint for
 * when none is installed, and a 12-pixel size.
 */
#include "ui/PavokeFonts.h"

#include <QStringList>

namespace {

QFont Font(const QStringList& families, QFont::StyleHint hint) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(hint);
  // A pixel size, not a point size, so the text keeps its pixel height at any screen DPI.
  font.setPixelSize(12);
  return font;
}

}  // namespace

namespace PavokeFonts {

QFont FormFont() {
  return Font({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")},
              QFont::SansSerif);
}

QFont MenuFont() {
  return Font({QStringLiteral("MS UI Gothic"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")},
              QFont::SansSerif);
}

QFont FixedFont() {
  QFont font = Font({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")}, QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

}  // namespace PavokeFonts
