# `make package`: a Debian package of the programs and their manual pages,
# as `make install` puts them under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivo-utilities)
# The programs' own version, as their title screens show it.
set(CPACK_PACKAGE_VERSION ${KIVO_VERSION})
set(KIVO_PACKAGE_MAINTAINER "Tessaran III Utilities" CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT ${KIVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KIVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulk load, export, append, pack and zap of dBASE III tables")
# Debian's extended description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Five programs that do bulk work on dBASE III table files (.DBF) by
moving whole blocks of records: kivoload loads SDF text files into a
table, kivosdf writes a table's records as SDF text, kivoapnd appends one
table to another, kivopack removes deleted records in place and kivozap
empties a table. The four full-screen programs draw their 80 x 25 PC
screen in the terminal, or run unattended from scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C++ run time is linked in; what is left (libc, libtinfo) is found by
# dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
