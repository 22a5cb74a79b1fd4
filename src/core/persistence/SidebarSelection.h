#pragma once

#include <QUrl>
#include <QUuid>

namespace vantyr {

// What a main window shows. Only `folder` and `tag` carry a payload; two values are equal when
// they are the same case with equal payloads.
struct SidebarSelection {
    enum class Kind {
        folder,
        tag,
        allFonts,
        systemFonts,
        activated,
        recent,
        favorites,
        googleFonts
    };

    Kind kind = Kind::allFonts;
    QUrl folderURL; // only for `folder`
    QUuid tagID;    // only for `tag`

    static SidebarSelection folder(const QUrl& url) { return {Kind::folder, url, QUuid()}; }
    static SidebarSelection tag(const QUuid& id) { return {Kind::tag, QUrl(), id}; }
    static SidebarSelection allFonts() { return {Kind::allFonts, QUrl(), QUuid()}; }
    static SidebarSelection systemFonts() { return {Kind::systemFonts, QUrl(), QUuid()}; }
    static SidebarSelection activated() { return {Kind::activated, QUrl(), QUuid()}; }
    static SidebarSelection recent() { return {Kind::recent, QUrl(), QUuid()}; }
    static SidebarSelection favorites() { return {Kind::favorites, QUrl(), QUuid()}; }
    static SidebarSelection googleFonts() { return {Kind::googleFonts, QUrl(), QUuid()}; }

    bool operator==(const SidebarSelection& other) const
    {
        if (kind != other.kind) {
            return false;
        }
        switch (kind) {
        case Kind::folder:
            return folderURL == other.folderURL;
        case Kind::tag:
            return tagID == other.tagID;
        default:
            return true;
        }
    }
};

} // namespace vantyr
