#pragma once

#include "persistence/PersistenceService.h"

#include <QByteArray>
#include <optional>

// system_fonts_cache.json: an object with the parser "version", the "fonts" records, the
// "directoryModTimes" of the scanned folders and "savedAt". Nothing for a file of another version
// or one that does not decode.
namespace vantyr::systemfontscache {

using Cache = PersistenceService::SystemFontsCache;

std::optional<Cache> decode(const QByteArray& bytes);

// The two readers `decode` chooses between. The fast one answers only for files it is sure of
// (with the general reader's answer); for the rest it gives no verdict.
std::optional<std::optional<Cache>> decodeFast(const QByteArray& bytes);
std::optional<Cache> decodeInGeneral(const QByteArray& bytes);

} // namespace vantyr::systemfontscache
