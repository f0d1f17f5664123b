# Embeds the user-boot image into the program, after checking the properties every user-boot
# image must have: the size named in boot/boot_protocol.h (7,648 bytes), bytes 0-3 00 00 00
# 20, bytes 4-9 (the MAC slot) zero, last byte not FF.
set(QM_USERBOOT_IMAGE "${CMAKE_CURRENT_SOURCE_DIR}/boot/userboot-placeholder.bin"
    CACHE FILEPATH "User-boot image to embed (the bundled file is a placeholder)")

function(qm_embed_user_boot_image image out_cpp)
  if(NOT EXISTS "${image}")
    message(FATAL_ERROR "User-boot image ${image} does not exist")
  endif()
  set(protocol "${CMAKE_CURRENT_SOURCE_DIR}/boot/boot_protocol.h")
  file(STRINGS "${protocol}" size_line REGEX "kUserBootImageSize = 0x[0-9A-Fa-f]+;")
  string(REGEX MATCH "0x[0-9A-Fa-f]+" size_hex "${size_line}")
  if(size_hex STREQUAL "")
    message(FATAL_ERROR "kUserBootImageSize not found in ${protocol}")
  endif()
  math(EXPR want "${size_hex}")
  math(EXPR last_hex_digit "2 * ${want} - 2")
  file(SIZE "${image}" size)
  if(NOT size EQUAL want)
    message(FATAL_ERROR "User-boot image ${image} has ${size} bytes; it must have ${want}")
  endif()
  file(READ "${image}" hex HEX)
  string(SUBSTRING "${hex}" 0 8 head)
  string(SUBSTRING "${hex}" 8 12 mac_slot)
  string(SUBSTRING "${hex}" ${last_hex_digit} 2 last)
  if(NOT head STREQUAL "00000020")
    message(FATAL_ERROR "User-boot image ${image}: bytes 0-3 are ${head}, not 00000020")
  endif()
  if(NOT mac_slot STREQUAL "000000000000")
    message(FATAL_ERROR "User-boot image ${image}: the MAC slot (bytes 4-9) is not zero")
  endif()
  if(last STREQUAL "ff")
    message(FATAL_ERROR "User-boot image ${image}: its last byte is FF")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
  file(CONFIGURE OUTPUT "${out_cpp}" CONTENT
"// Generated from ${image} at configure time. Do not edit.
#include <cstdint>

#include \"boot/boot_protocol.h\"

namespace qm {
extern const std::uint8_t kUserBootImageData[wire::kUserBootImageSize] = {
${bytes}
};
}  // namespace qm
" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${image}" "${protocol}")
endfunction()

qm_embed_user_boot_image("${QM_USERBOOT_IMAGE}" "${CMAKE_BINARY_DIR}/generated/user_boot_image_data.cpp")
