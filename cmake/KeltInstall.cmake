# `cmake --install <build> --prefix <prefix>` puts the programs in <prefix>/bin and
# the data shipped with them (everything in data/) in <prefix>/share/kelt, where
# the programs look for it (platform/shipped_data.h). The key defaults are
# installed readable by their owner only.
include(GNUInstallDirs)
install(TARGETS kelt-service kelt-console RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Quolla arm library goes beside the programs, where the server loads it from.
install(TARGETS vesk LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelt PATTERN keys.conf EXCLUDE)
install(FILES data/keys.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/kelt PERMISSIONS OWNER_READ OWNER_WRITE)
