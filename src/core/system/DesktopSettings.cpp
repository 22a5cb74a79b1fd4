#include "system/DesktopSettings.h"

#include "basics/Logging.h"

#include <QFile>

// GLib's keyfile backend, which tests read the settings from.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

namespace vantyr::DesktopSettings {

namespace {
constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "enable-animations";

struct Watch {
    GSettings* settings = nullptr;
    bool reduce = false;
};

void readInto(Watch& watch)
{
    watch.reduce = !g_settings_get_boolean(watch.settings, kKey);
}

// Follows the setting as `backend` stores it (the desktop's own store when null), in place of
// what `watch` followed before.
void follow(Watch& watch, GSettingsBackend* backend)
{
    if (watch.settings) {
        g_signal_handlers_disconnect_by_data(watch.settings, &watch);
        g_object_unref(watch.settings);
        watch.settings = nullptr;
        watch.reduce = false;
    }
    // A missing schema is no error: that desktop simply has no such setting, and creating
    // GSettings for an unknown schema would abort the program.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (!schema) {
        return;
    }
    if (g_settings_schema_has_key(schema, kKey)) {
        watch.settings = g_settings_new_full(schema, backend, nullptr);
        readInto(watch);
        // The user may flip it while the program runs; GLib delivers the change through the
        // main loop that Qt shares with it.
        g_signal_connect(watch.settings, "changed::enable-animations",
                         G_CALLBACK(+[](GSettings*, const char*, gpointer data) {
                             readInto(*static_cast<Watch*>(data));
                         }),
                         &watch);
        VLOG_INFO(Logger::ui(), "Desktop animations are %s", watch.reduce ? "switched off" : "on");
    }
    g_settings_schema_unref(schema);
}

Watch& watch()
{
    static Watch* state = [] {
        auto* w = new Watch();
        follow(*w, nullptr);
        return w;
    }();
    return *state;
}
} // namespace

bool reducesMotion()
{
    return watch().reduce;
}

void readKeyFileForTesting(const QString& path)
{
    GSettingsBackend* backend =
        g_keyfile_settings_backend_new(QFile::encodeName(path).constData(), "/", nullptr);
    follow(watch(), backend);
    g_object_unref(backend);
}

} // namespace vantyr::DesktopSettings
