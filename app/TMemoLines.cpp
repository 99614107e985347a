#include "app/TMemoLines.h"

void TMemoLines::SetText(const std::string& text) {
  // Bodies stored on the original platform end their lines with CR LF.
  QString plain = QString::fromStdString(text);
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  m_memo.setPlainText(plain);
}
