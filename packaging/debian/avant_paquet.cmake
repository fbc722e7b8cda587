# Run by cpack once the files to package are staged under CPACK_TEMPORARY_DIRECTORY, before the
# .deb is made of them: the manual page gzipped, and the copyright file and the changelog put
# beside the protocol page, as Debian wants them.
set(racine "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(documentation "${racine}/${CPACK_TARMILO_DOCDIR}")

# gzip -9n: the best compression, and no name nor date in the header, so that the same page
# makes the same file.
function(compresser fichier)
  execute_process(COMMAND gzip -9nf "${fichier}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

compresser("${racine}/${CPACK_TARMILO_MANDIR}/man1/tarmilo.1")
file(COPY "${CPACK_TARMILO_DEBIAN}/copyright" DESTINATION "${documentation}")
file(COPY "${CPACK_TARMILO_DEBIAN}/changelog" DESTINATION "${documentation}")
compresser("${documentation}/changelog")
