# cmake -P: the XScreenSaver config of quorvane-saver, from its template with
# one palette menu entry for each palette the palette file holds, so that the
# menu offers exactly the palettes the saver can show.
# The sliders' ranges are the ones every face offers, read from where the
# code holds them.
#   -DTEMPLATE=linux/quorvane-saver.xml.in -DPALETTES=palettes.bin
#   -DNAMES=resources/palettes.txt -DRANGES=base/settings_text.h
#   -DOUTPUT=quorvane-saver.xml
file(READ ${PALETTES} header HEX LIMIT 4)
file(SIZE ${PALETTES} size)
# The count is a little-endian signed 32-bit number; only whole blocks count.
string(SUBSTRING "${header}" 6 2 b3)
string(SUBSTRING "${header}" 4 2 b2)
string(SUBSTRING "${header}" 2 2 b1)
string(SUBSTRING "${header}" 0 2 b0)
math(EXPR count "0x${b3}${b2}${b1}${b0}")
if(count GREATER 2147483647)
  set(count 0)
endif()
math(EXPR blocks "(${size} - 4) / 1024")
if(blocks LESS count)
  set(count ${blocks})
endif()
if(count LESS 1)
  message(FATAL_ERROR "${PALETTES} holds no palette")
endif()

# The names, from the palette source's lines (palette k is its line k).
file(STRINGS ${NAMES} lines REGEX "^[^#].*:")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE ":.*" "" name "${line}")
  string(STRIP "${name}" name)
  string(REPLACE "&" "and" name "${name}")
  string(REGEX REPLACE "[<>\"]" "" name "${name}")
  list(APPEND names "${name}")
endforeach()
list(LENGTH names named)

set(options "")
math(EXPR last "${count} - 1")
foreach(k RANGE ${last})
  set(label "Palette ${k}")
  if(k LESS named)
    list(GET names ${k} name)
    set(label "Palette ${k}: ${name}")
  endif()
  string(APPEND options
         "        <option id=\"palette-${k}\" _label=\"${label}\" arg-set=\"-palette ${k}\"/>\n")
endforeach()
string(REGEX REPLACE "\n$" "" options "${options}")

file(READ ${RANGES} ranges)
file(READ ${TEMPLATE} text)
foreach(range IN ITEMS RedrawSpeedMin RedrawSpeedMax MasterTempoMin MasterTempoMax)
  if(NOT ranges MATCHES "inline constexpr int k${range} = ([0-9]+);")
    message(FATAL_ERROR "${RANGES} gives no k${range}")
  endif()
  string(REPLACE "@${range}@" "${CMAKE_MATCH_1}" text "${text}")
endforeach()
string(REPLACE "@PALETTE_OPTIONS@" "${options}" text "${text}")
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
