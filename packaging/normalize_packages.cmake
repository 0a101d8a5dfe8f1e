# Run by cpack once it has packed (CPACK_POST_BUILD_SCRIPTS): every package it made gets
# fixed times, owners, permissions and order (normalize_archive.py), before cpack writes
# the checksum beside it.
if(NOT CPACK_PACKAGE_FILES)
  message(FATAL_ERROR "normalize_packages: cpack named no package")
endif()
execute_process(COMMAND ${CPACK_QELT_PYTHON} ${CPACK_QELT_NORMALIZE_ARCHIVE} ${CPACK_QELT_SOURCE_DATE_EPOCH} ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "normalize_packages: could not rewrite ${CPACK_PACKAGE_FILES}")
endif()
