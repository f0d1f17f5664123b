/*
 * Gives the shared image array its storage, zeroed at program start.
 */
#include "image/image_buffer.h"

namespace qm {

std::array<std::uint8_t, kImageSize> ImageBuffer{};

}  // namespace qm
