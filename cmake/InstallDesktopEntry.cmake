# Runs at install time, so the entry names the program where this install
# puts it (`cmake --install --prefix` included).
set(program "${CMAKE_INSTALL_PREFIX}/${ZT_BINDIR}/zelk-trelvo")
# Exec quoting: inside double quotes, ", `, $ and \ take a backslash.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
set(ZT_DESKTOP_EXEC "\"${quoted}\"")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZT_DATADIR}/applications/${ZT_APP_IDENTIFIER}.desktop")
message(STATUS "Installing: ${target}")
configure_file("${ZT_DESKTOP_TEMPLATE}" "${target}" @ONLY)
