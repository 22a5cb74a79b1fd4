#pragma once

#include <QString>

namespace vantyr {

// A short name ("SIL Open Font License 1.1") for a long licence text; short or unknown texts
// come back trimmed.
QString shortLicenseName(const QString& license);

// The copyright text without a leading "Copyright", "©" or "(c)" and the separators after them;
// when nothing would be left, the text exactly as given.
QString cleanCopyrightText(const QString& copyright);

} // namespace vantyr
