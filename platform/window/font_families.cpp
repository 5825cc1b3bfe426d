// The font families over QFontDatabase and the case-blind collation over QCollator.
#include "platform/window/font_families.h"

#include <QCollator>
#include <QFontDatabase>
#include <QString>

namespace plat {

std::vector<std::wstring> ScalableFontFamilies() {
  std::vector<std::wstring> out;
  const QStringList families = QFontDatabase::families();
  out.reserve(static_cast<std::size_t>(families.size()));
  for (const QString& family : families) {
    // A name led by '@' is the vertical-writing form of a family, so listing it too would show the
    // same typeface twice.
    if (family.isEmpty() || family.startsWith(QLatin1Char('@'))) continue;
    if (!QFontDatabase::isSmoothlyScalable(family)) continue;
    out.push_back(family.toStdWString());
  }
  return out;
}

bool FontFamilyInstalled(const std::wstring& name) {
  return !name.empty() && QFontDatabase::hasFamily(QString::fromStdWString(name));
}

int CompareNamesNoCase(const std::wstring& a, const std::wstring& b) {
  // Built once on the first call and kept, so sorting a list does not set up a collator for each
  // comparison; it keeps the locale that was the default at that moment.
  static const QCollator collator = [] {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator.compare(QString::fromStdWString(a), QString::fromStdWString(b));
}

}  // namespace plat
