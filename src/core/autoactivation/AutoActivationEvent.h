#pragma once

#include "basics/Date.h"

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace vantyr {

// One auto-activation that the settings list under "Recently Activated": fonts served to a
// program that asked, or turned on until logout for an Adobe document.
struct AutoActivationEvent {
    QUuid id;
    Date date;
    // The program that asked; 0 for an Adobe event without a running program.
    qint32 pid = 0;
    QString appName;
    // Null when the program's icon is not known (it was not running any more).
    QIcon appIcon;
    // One font's "family style", or the whole-family form.
    QString fontName;
    QList<QUrl> urls;
    // Turned on for an Adobe document (until the program quits or the user logs out).
    bool isTemporary = false;

    // An event is identified by its id.
    bool operator==(const AutoActivationEvent& other) const { return id == other.id; }
};

} // namespace vantyr

Q_DECLARE_METATYPE(vantyr::AutoActivationEvent)
