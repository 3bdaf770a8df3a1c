include(GNUInstallDirs)

# kv_install_configured(TEMPLATE NAME DESTINATION): installs TEMPLATE as NAME
# into DESTINATION (relative to the prefix), with @KV_INSTALL_BIN@ replaced by
# the bin folder of the prefix the install runs with, so that
# "cmake --install build --prefix DIR" names DIR/bin (DESTDIR is honoured).
function(kv_install_configured template name destination)
  install(CODE "
    set(KV_INSTALL_BIN \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${template}\" \"${CMAKE_CURRENT_BINARY_DIR}/install-files/${name}\" @ONLY)
    file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/install-files/${name}\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\")
  ")
endfunction()
