# What every package shares, the Linux tarball and the Windows zips (included before
# include(CPack)): the same bytes from the same commit, and a checksum beside it,
# <package>.sha256 as `sha256sum -c` reads it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/normalize_packages.cmake)
set(CPACK_QELT_PYTHON ${Python3_EXECUTABLE})
set(CPACK_QELT_NORMALIZE_ARCHIVE ${PROJECT_SOURCE_DIR}/packaging/normalize_archive.py)
set(CPACK_QELT_SOURCE_DATE_EPOCH ${QELT_SOURCE_DATE_EPOCH})
# The operators' list of changes, in every package.
set(QELT_CHANGES ${PROJECT_SOURCE_DIR}/packaging/AENDERUNGEN.txt)
