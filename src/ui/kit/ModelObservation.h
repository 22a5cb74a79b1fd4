#pragma once

class QObject;

namespace vantyr {

class FontLibraryViewModel;

// Connects every published property of the model (each NOTIFY signal) to a slot of `receiver`
// that takes no arguments, named by its signature ("scheduleUpdate()"): the screens that follow
// the whole model bring themselves up to date from it.
void connectEveryPublishedChange(FontLibraryViewModel& model, QObject* receiver,
                                 const char* slotSignature);

} // namespace vantyr
