#pragma once

#include "text/TextShaper.h"

#include <QString>
#include <future>
#include <optional>

// Which installed face draws what a font cannot: fontconfig's choice, as every desktop program
// makes it. Answers are remembered for the life of the process. Any thread.
namespace vantyr::FontFallback {

// The face fontconfig picks for a character (one that really has it); nothing when no
// installed face has it.
std::optional<FaceLocation> faceForCharacter(char32_t character);

// The interface's sans-serif face at a CSS weight (100...900): what a preview draws when its own
// font cannot be drawn.
std::optional<FaceLocation> systemFace(int weight = 400);

// The family fontconfig's current configuration matches first for `name`, which may be one of
// its aliases ("monospace"); nothing when no font matches. Main thread only once the application
// object exists: Qt adds and removes application fonts on that configuration from there. Not
// remembered.
std::optional<QString> matchedFamily(const QString& name);

// What matchedFamily(name) gives, worked out by another thread as the program starts, before the
// application object exists (so before any application font): `answer` is that thread's.
void expectMatchedFamily(const QString& name, std::shared_future<std::optional<QString>> answer);
// The answer expected for `name` (compared as fontconfig compares families, case aside), waited
// for; nothing when none is expected for it.
std::optional<std::optional<QString>> expectedMatchedFamily(const QString& name);

// Forgets every answer (tests that change the installed fonts).
void resetForTesting();

} // namespace vantyr::FontFallback
