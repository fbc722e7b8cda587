# Run by cmake --install (and by cpack): installs the manual page with the paths of this
# installation. docs/tarmilo.1 names the schema and the protocol page where the Debian package
# puts them, under /usr; installed under another prefix (/usr/local, ~/.local…), the page names
# them under that one. Set by the install rule: TARMILO_PAGE, the page;
# TARMILO_PAGES_CONSTRUITES, the folder where its installed forms are made; TARMILO_DATADIR,
# TARMILO_DOCDIR and TARMILO_MANDIR, the directories of GNUInstallDirs, relative to the prefix or
# absolute.

# A directory of the installation, as an absolute path under the prefix given at install time.
function(repertoire_installe variable repertoire)
  if(NOT IS_ABSOLUTE "${repertoire}")
    set(repertoire "${CMAKE_INSTALL_PREFIX}/${repertoire}")
  endif()
  set(${variable} "${repertoire}" PARENT_SCOPE)
endfunction()

# In the page's text, the package's `chemin_paquet` becomes `chemin`, written as roff text (a
# backslash and a hyphen escaped). A page that no longer names `chemin_paquet` is an error: its
# installed form would not say where its files are.
function(nommer_chemin variable chemin_paquet chemin)
  string(FIND "${${variable}}" "${chemin_paquet}/" trouve)
  if(trouve EQUAL -1)
    message(FATAL_ERROR "${TARMILO_PAGE} does not name ${chemin_paquet}/")
  endif()
  string(REPLACE "\\" "\\e" chemin "${chemin}")
  string(REPLACE "-" "\\-" chemin "${chemin}")
  string(REPLACE "${chemin_paquet}/" "${chemin}/" texte "${${variable}}")
  set(${variable} "${texte}" PARENT_SCOPE)
endfunction()

repertoire_installe(donnees "${TARMILO_DATADIR}")
repertoire_installe(documentation "${TARMILO_DOCDIR}")
repertoire_installe(manuel "${TARMILO_MANDIR}")
file(READ "${TARMILO_PAGE}" page)
nommer_chemin(page /usr/share/tarmilo "${donnees}/tarmilo")
nommer_chemin(page /usr/share/doc/tarmilo "${documentation}")
# Made in a folder of its own for each destination, so that two installations at once (cpack and
# cmake --install --prefix) do not write the same file.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(construite "${TARMILO_PAGES_CONSTRUITES}/${destination}/tarmilo.1")
file(WRITE "${construite}" "${page}")
file(INSTALL DESTINATION "${manuel}/man1" TYPE FILE FILES "${construite}")
