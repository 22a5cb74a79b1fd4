#include "platform/DesktopSettings.h"

#include "platform/Logging.h"

#include <gio/gio.h>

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

Watch& watch()
{
    static Watch* state = [] {
        auto* w = new Watch();
        // A missing schema is no error: that desktop simply has no such setting, and creating
        // GSettings for an unknown schema would abort the program.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
        if (!schema) {
            return w;
        }
        if (g_settings_schema_has_key(schema, kKey)) {
            w->settings = g_settings_new_full(schema, nullptr, nullptr);
            readInto(*w);
            // The user may flip it while the program runs; GLib delivers the change through the
            // main loop that Qt shares with it.
            g_signal_connect(w->settings, "changed::enable-animations",
                             G_CALLBACK(+[](GSettings*, const char*, gpointer data) {
                                 readInto(*static_cast<Watch*>(data));
                             }),
                             w);
            VLOG_INFO(Logger::ui(), "Desktop animations are %s", w->reduce ? "switched off" : "on");
        }
        g_settings_schema_unref(schema);
        return w;
    }();
    return *state;
}
} // namespace

bool reducesMotion()
{
    return watch().reduce;
}

} // namespace vantyr::DesktopSettings
