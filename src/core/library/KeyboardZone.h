#pragma once

#include <cstdint>

namespace vantyr {

// The area of the main window that receives the arrow keys.
enum class KeyboardZone { sidebar, grid };

enum class ArrowDirection : std::uint8_t { left, right, up, down };

} // namespace vantyr
